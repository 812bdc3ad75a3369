# tessera_add_module(<name> SOURCES ... [PUBLIC_DEPS ...] [PRIVATE_DEPS ...])
# Builds libtessera_<name>.so with the alias tessera::<name>. The export macro
# of the module (TESSERA_<NAME>_API) switches to "export" while the library
# itself is compiled.
function(tessera_add_module name)
  cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC_DEPS;PRIVATE_DEPS" ${ARGN})
  set(target tessera_${name})
  add_library(${target} SHARED ${ARG_SOURCES})
  add_library(tessera::${name} ALIAS ${target})
  string(TOUPPER ${name} upper)
  set_target_properties(${target} PROPERTIES
    DEFINE_SYMBOL TESSERA_${upper}_BUILDING
    VERSION ${PROJECT_VERSION}
    SOVERSION ${PROJECT_VERSION_MAJOR})
  target_include_directories(${target}
    PUBLIC $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>
    PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC ${ARG_PUBLIC_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
endfunction()

# tessera_add_test(<name> SOURCES ... DEPS ...): one GoogleTest executable per module,
# run with HOME pointing at a fresh temporary directory.
function(tessera_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES} ${PROJECT_SOURCE_DIR}/tests/support/temporary_home.cpp)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE TESSERA_FIXTURES_DIR="${PROJECT_SOURCE_DIR}/tests/fixtures")
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60)
endfunction()
