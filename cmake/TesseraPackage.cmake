# The installed package: headers, tessera::tessera, the CMake package files and
# tessera.pc. Included once every module has been added.
include(CMakePackageConfigHelpers)

get_property(tessera_modules GLOBAL PROPERTY TESSERA_MODULES)

# One target for users who want everything.
add_library(tessera_all INTERFACE)
add_library(tessera::tessera ALIAS tessera_all)
set_target_properties(tessera_all PROPERTIES EXPORT_NAME tessera)
foreach(module IN LISTS tessera_modules)
  target_link_libraries(tessera_all INTERFACE tessera::${module})
endforeach()
install(TARGETS tessera_all EXPORT tesseraTargets)

configure_file(${PROJECT_SOURCE_DIR}/cmake/version.hpp.in
               ${TESSERA_GENERATED_INCLUDE_DIR}/tessera/version.hpp @ONLY)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/ ${TESSERA_GENERATED_INCLUDE_DIR}/
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

set(tessera_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/tessera)
install(EXPORT tesseraTargets NAMESPACE tessera:: DESTINATION ${tessera_cmake_dir})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/tesseraConfig.cmake.in
  ${PROJECT_BINARY_DIR}/tesseraConfig.cmake INSTALL_DESTINATION ${tessera_cmake_dir})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/tesseraConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/tesseraConfig.cmake ${PROJECT_BINARY_DIR}/tesseraConfigVersion.cmake
        DESTINATION ${tessera_cmake_dir})

# pkg-config: the libraries in dependency order, dependents first.
set(tessera_pc_libs "")
list(REVERSE tessera_modules)
foreach(module IN LISTS tessera_modules)
  string(APPEND tessera_pc_libs " -ltessera_${module}")
endforeach()
file(RELATIVE_PATH tessera_pc_up /root/${CMAKE_INSTALL_LIBDIR}/pkgconfig /root)
configure_file(${PROJECT_SOURCE_DIR}/cmake/tessera.pc.in ${PROJECT_BINARY_DIR}/tessera.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/tessera.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
