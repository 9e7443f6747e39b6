# Installs the build into a fresh prefix under WORK_DIR, then builds and runs
# the consumer against it twice: through find_package(ardelink) and through
# pkg-config. Run by ctest with cmake -P.

set(prefix ${WORK_DIR}/prefix)
set(expected "Request String Not found|Request String Not found")
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})

function(run)
  execute_process(COMMAND ${ARGN}
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output
    TIMEOUT 120)
  if(NOT result EQUAL 0)
    list(JOIN ARGN " " command)
    message(FATAL_ERROR "failed (${result}): ${command}\n${output}")
  endif()
  set(run_output "${output}" PARENT_SCOPE)
endfunction()

# Runs a consumer and checks what it printed.
function(expect_consumer_output how)
  run(${ARGN})
  string(STRIP "${run_output}" printed)
  if(NOT printed STREQUAL expected)
    message(FATAL_ERROR "${how} consumer printed \"${printed}\", want \"${expected}\"")
  endif()
  message(STATUS "${how} consumer: ${printed}")
endfunction()

run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
foreach(installed include/ardelink/who.h include/ardelink/ardelink.h)
  if(NOT EXISTS ${prefix}/${installed})
    message(FATAL_ERROR "not installed: ${installed}")
  endif()
endforeach()

# The installed tool finds the installed library by itself.
if(WITH_TOOL)
  run(${prefix}/bin/ardelink --version)
  if(NOT run_output MATCHES "^ardelink [0-9]+\\.[0-9]+\\.[0-9]+")
    message(FATAL_ERROR "installed tool printed: ${run_output}")
  endif()
endif()

# find_package
run(${CMAKE_COMMAND} -S ${CONSUMER_DIR} -B ${WORK_DIR}/find_package
  -G ${GENERATOR}
  -DCMAKE_PREFIX_PATH=${prefix}
  -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF
  -DCMAKE_CXX_COMPILER=${CXX_COMPILER}
  "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}"
  "-DCMAKE_EXE_LINKER_FLAGS=${LINKER_FLAGS}")
run(${CMAKE_COMMAND} --build ${WORK_DIR}/find_package)
expect_consumer_output(find_package ${WORK_DIR}/find_package/consumer)

# pkg-config
find_program(PKG_CONFIG pkg-config REQUIRED)
file(GLOB pc_file ${prefix}/lib*/pkgconfig/ardelink.pc ${prefix}/lib/*/pkgconfig/ardelink.pc)
if(NOT pc_file)
  message(FATAL_ERROR "ardelink.pc is not installed")
endif()
list(GET pc_file 0 pc_file)
get_filename_component(pc_dir ${pc_file} DIRECTORY)
set(ENV{PKG_CONFIG_PATH} ${pc_dir})
run(${PKG_CONFIG} --cflags --libs ardelink)
separate_arguments(pc_flags UNIX_COMMAND "${run_output}")
separate_arguments(cxx_flags UNIX_COMMAND "${CXX_FLAGS} ${LINKER_FLAGS}")
run(${CXX_COMPILER} -std=c++17 ${cxx_flags} ${CONSUMER_DIR}/consumer.cpp ${pc_flags}
  -o ${WORK_DIR}/pkg_config_consumer)
get_filename_component(libdir ${pc_dir} DIRECTORY)
expect_consumer_output(pkg-config
  ${CMAKE_COMMAND} -E env LD_LIBRARY_PATH=${libdir} ${WORK_DIR}/pkg_config_consumer)
