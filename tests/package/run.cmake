# Installs the build into a staging prefix, then builds the consumer project
# against it twice (CMake package, pkg-config) and runs both on a fresh demo
# database. Run by ctest as: cmake -D BUILD_DIR=... -D SOURCE_DIR=... -D WORK_DIR=...
#   -D MAKE_DEMO_DB=... -D CXX=... [-D EXTRA_FLAGS=...] -P run.cmake
cmake_minimum_required(VERSION 3.20)

function(run)
  execute_process(COMMAND ${ARGV} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    string(REPLACE ";" " " cmd "${ARGV}")
    message(FATAL_ERROR "failed (${rc}): ${cmd}\n${out}\n${err}")
  endif()
  set(run_output "${out}" PARENT_SCOPE)
endfunction()

# The written file must be a Parquet file: "PAR1" at both ends.
function(check_parquet path)
  file(READ ${path} head LIMIT 4 HEX)
  file(SIZE ${path} size)
  math(EXPR tail_offset "${size} - 4")
  file(READ ${path} tail OFFSET ${tail_offset} HEX)
  if(NOT head STREQUAL "50415231" OR NOT tail STREQUAL "50415231")  # "PAR1"
    message(FATAL_ERROR "${path} is not a Parquet file")
  endif()
endfunction()

set(stage ${WORK_DIR}/stage)
set(demo ${WORK_DIR}/demo)
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR}/home)
# The consumer's log and metadata cache go to a home of its own.
set(ENV{HOME} ${WORK_DIR}/home)
separate_arguments(extra UNIX_COMMAND "${EXTRA_FLAGS}")

run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${stage})
run(${MAKE_DEMO_DB} ${demo})

# 1. find_package(tessera CONFIG REQUIRED) and tessera::tessera.
run(${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${WORK_DIR}/build -DCMAKE_PREFIX_PATH=${stage}
    -DCMAKE_CXX_COMPILER=${CXX} "-DCMAKE_CXX_FLAGS=${EXTRA_FLAGS}")
run(${CMAKE_COMMAND} --build ${WORK_DIR}/build)
execute_process(COMMAND ${WORK_DIR}/build/consumer ${WORK_DIR}/cmake.parquet WORKING_DIRECTORY ${demo}
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the consumer built with find_package failed (${rc})")
endif()
check_parquet(${WORK_DIR}/cmake.parquet)

# 2. pkg-config --cflags --libs tessera.
find_program(PKG_CONFIG pkg-config REQUIRED)
file(GLOB pc_file ${stage}/*/pkgconfig/tessera.pc ${stage}/*/*/pkgconfig/tessera.pc)
get_filename_component(pc_dir "${pc_file}" DIRECTORY)
set(ENV{PKG_CONFIG_PATH} ${pc_dir})
run(${PKG_CONFIG} --cflags --libs tessera)
string(STRIP "${run_output}" flags)
separate_arguments(flags UNIX_COMMAND "${flags}")
get_filename_component(libdir ${pc_dir} DIRECTORY)
run(${CXX} ${extra} ${SOURCE_DIR}/consumer.cpp ${flags} -Wl,-rpath,${libdir} -o ${WORK_DIR}/consumer-pc)
execute_process(COMMAND ${WORK_DIR}/consumer-pc ${WORK_DIR}/pkgconfig.parquet WORKING_DIRECTORY ${demo}
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the consumer built with pkg-config failed (${rc})")
endif()
check_parquet(${WORK_DIR}/pkgconfig.parquet)
message(STATUS "the installed package builds and runs through CMake and pkg-config")
