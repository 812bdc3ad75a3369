# `docs`: the API reference of the public headers, from their /// comments.
find_package(Doxygen QUIET)
if(NOT DOXYGEN_FOUND)
  message(STATUS "docs: doxygen not found (scripts/setup.sh installs it); no docs target")
  return()
endif()
set(TESSERA_DOCS_OUTPUT ${PROJECT_BINARY_DIR}/docs)
configure_file(${PROJECT_SOURCE_DIR}/docs/Doxyfile.in ${PROJECT_BINARY_DIR}/Doxyfile @ONLY)
add_custom_target(docs
  COMMAND ${CMAKE_COMMAND} -E make_directory ${TESSERA_DOCS_OUTPUT}
  COMMAND Doxygen::doxygen ${PROJECT_BINARY_DIR}/Doxyfile
  COMMENT "API reference in ${TESSERA_DOCS_OUTPUT}/html"
  VERBATIM)

# The reference builds without a warning: a malformed doc comment fails the tests.
if(TESSERA_BUILD_TESTS)
  add_test(NAME docs.reference COMMAND ${CMAKE_COMMAND} --build ${PROJECT_BINARY_DIR} --target docs)
endif()
