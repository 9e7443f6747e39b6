# Configures a project that adds the source tree with add_subdirectory while
# GoogleTest and Google Benchmark cannot be found, builds its consumer (and
# with it the library) and runs it. Run by ctest with cmake -P.
file(REMOVE_RECURSE ${WORK_DIR})

function(run)
  execute_process(COMMAND ${ARGN}
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output TIMEOUT 150)
  if(NOT result EQUAL 0)
    list(JOIN ARGN " " command)
    message(FATAL_ERROR "failed (${result}): ${command}\n${output}")
  endif()
  set(run_output "${output}" PARENT_SCOPE)
endfunction()

run(${CMAKE_COMMAND} -S ${CONSUMER_DIR} -B ${WORK_DIR} -G ${GENERATOR}
  -DARDELINK_SOURCE_DIR=${SOURCE_DIR}
  -DCMAKE_BUILD_TYPE=Release
  -DARDELINK_BUILD_TOOL=OFF
  -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON
  -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON)
# Two jobs: the suite runs beside it.
run(${CMAKE_COMMAND} --build ${WORK_DIR} --target consumer --parallel 2)
run(${WORK_DIR}/consumer)
string(STRIP "${run_output}" printed)
if(NOT printed STREQUAL "Request String Not found|Request String Not found")
  message(FATAL_ERROR "the consumer printed \"${printed}\"")
endif()
message(STATUS "ardelink as a subdirectory, without GoogleTest or Benchmark: ${printed}")
file(REMOVE_RECURSE ${WORK_DIR})
