# The pytest suites, one ctest entry a file, against loopback fake registries
# from a test-only module built of the C++ tests' own support code.

pybind11_add_module(ardelink_python_fakes MODULE NO_EXTRAS
  ${CMAKE_CURRENT_SOURCE_DIR}/testing/fake_registries.cpp
  ${PROJECT_SOURCE_DIR}/tests/support/fake_https_server.cpp
  ${PROJECT_SOURCE_DIR}/tests/support/fake_whois_server.cpp
  ${PROJECT_SOURCE_DIR}/tests/support/registry_servers.cpp
  ${PROJECT_SOURCE_DIR}/tests/support/test_data.cpp)
set_target_properties(ardelink_python_fakes PROPERTIES
  OUTPUT_NAME _fake_registries
  LIBRARY_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/testing)
target_include_directories(ardelink_python_fakes PRIVATE ${PROJECT_SOURCE_DIR}/tests)
target_compile_definitions(ardelink_python_fakes PRIVATE
  ARDELINK_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data")
find_package(OpenSSL REQUIRED)
target_link_libraries(ardelink_python_fakes PRIVATE ardelink::ardelink OpenSSL::SSL OpenSSL::Crypto)
ardelink_set_warnings(ardelink_python_fakes)

set(ARDELINK_PYTHON_TEST_ENV
  "PYTHONPATH=${CMAKE_CURRENT_BINARY_DIR}:${CMAKE_CURRENT_BINARY_DIR}/testing"
  "PYTHONDONTWRITEBYTECODE=1"
  "ARDELINK_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
if(TARGET ardelink_tool)
  list(APPEND ARDELINK_PYTHON_TEST_ENV "ARDELINK_TOOL=$<TARGET_FILE:ardelink_tool>")
endif()
# The interpreter is not built with the sanitizers: their runtime has to be
# loaded before anything else, with the C++ runtime beside it so that it
# finds the throw it intercepts (the interpreter itself links none); and the
# interpreter's own allocations, never freed at exit, are no leaks of ours.
if(CMAKE_CXX_FLAGS MATCHES "-fsanitize=[^ ]*address")
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libasan.so
    OUTPUT_VARIABLE asan_runtime OUTPUT_STRIP_TRAILING_WHITESPACE)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libstdc++.so
    OUTPUT_VARIABLE cxx_runtime OUTPUT_STRIP_TRAILING_WHITESPACE)
  list(APPEND ARDELINK_PYTHON_TEST_ENV "LD_PRELOAD=${asan_runtime}:${cxx_runtime}"
    "ASAN_OPTIONS=detect_leaks=0")
endif()

file(GLOB ARDELINK_PYTHON_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/test_*.py)
foreach(test_file ${ARDELINK_PYTHON_TESTS})
  get_filename_component(name ${test_file} NAME_WE)
  add_test(NAME python_${name}
    COMMAND ${Python_EXECUTABLE} -m pytest -q -p no:cacheprovider ${test_file}
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  set_tests_properties(python_${name} PROPERTIES
    ENVIRONMENT "${ARDELINK_PYTHON_TEST_ENV}" TIMEOUT 240)
endforeach()
# A whole optimised build of the library inside pip.
if(TEST python_test_pip_install)
  set_tests_properties(python_test_pip_install PROPERTIES TIMEOUT 600)
endif()
