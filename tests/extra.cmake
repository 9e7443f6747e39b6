# Suites beyond the one-executable-a-suite rule of this folder.

find_package(Threads REQUIRED)
find_package(nlohmann_json 3 REQUIRED)

# The country rows generated from iso-codes are compared with it.
target_link_libraries(country_names_test PRIVATE nlohmann_json::nlohmann_json)

# The C interface, from a file compiled as C against the shared library.
add_executable(c_abi_test ${CMAKE_CURRENT_SOURCE_DIR}/c_abi_test.c)
set_target_properties(c_abi_test PROPERTIES
  C_STANDARD 11 C_STANDARD_REQUIRED ON C_EXTENSIONS OFF)
target_link_libraries(c_abi_test PRIVATE ardelink::ardelink Threads::Threads)
target_compile_definitions(c_abi_test PRIVATE
  ARDELINK_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/data")
ardelink_set_warnings(c_abi_test)
add_test(NAME c_abi_test COMMAND c_abi_test)
set_tests_properties(c_abi_test PROPERTIES TIMEOUT 60)

# The command-line tool, run as a child process by the suites tool_*_test,
# and the server, through `ardelink serve`, by serve_*_test.
set(ardelink_serve_suites)
foreach(source ${ARDELINK_TEST_SOURCES})
  get_filename_component(suite ${source} NAME_WE)
  if(NOT suite MATCHES "^(tool|serve)_")
    continue()
  endif()
  if(suite MATCHES "^serve_")
    list(APPEND ardelink_serve_suites ${suite})
  endif()
  target_link_libraries(${suite} PRIVATE nlohmann_json::nlohmann_json)
  if(TARGET ardelink_tool)
    target_compile_definitions(${suite} PRIVATE
      ARDELINK_TOOL_PATH="$<TARGET_FILE:ardelink_tool>")
    add_dependencies(${suite} ardelink_tool)
  else()
    target_compile_definitions(${suite} PRIVATE ARDELINK_TOOL_PATH="")
  endif()
endforeach()
# The tool's HTTPS GETs go through its helper.
if(TARGET tool_transport_test AND TARGET ardelink_fetch)
  add_dependencies(tool_transport_test ardelink_fetch)
endif()
# Foreign and older cache files are made with SQLite itself.
if(TARGET tool_cache_test)
  target_link_libraries(tool_cache_test PRIVATE SQLite::SQLite3)
endif()

# The installed tree, used by a tiny consumer through find_package and
# through pkg-config. The consumer is built with this build's compiler and
# flags: under the sanitizer preset the installed library needs the
# sanitizer runtime loaded first, which only a sanitized program gives it.
if(TARGET ardelink_tool)
  set(ardelink_with_tool ON)
else()
  set(ardelink_with_tool OFF)
endif()
add_test(NAME install_consumer_test
  COMMAND ${CMAKE_COMMAND}
    -DBUILD_DIR=${PROJECT_BINARY_DIR}
    -DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/install_consumer
    -DCONSUMER_DIR=${CMAKE_CURRENT_SOURCE_DIR}/install/consumer
    -DCXX_COMPILER=${CMAKE_CXX_COMPILER}
    "-DCXX_FLAGS=${CMAKE_CXX_FLAGS}"
    "-DLINKER_FLAGS=${CMAKE_EXE_LINKER_FLAGS}"
    "-DGENERATOR=${CMAKE_GENERATOR}"
    -DWITH_TOOL=${ardelink_with_tool}
    -P ${CMAKE_CURRENT_SOURCE_DIR}/install/check_install.cmake)
set_tests_properties(install_consumer_test PROPERTIES TIMEOUT 240)

# Parts the tool and the server share, from the host library.
foreach(suite addresses_in_text_test answer_time_test english_text_test https_relay_test
        range_text_test visible_text_test)
  if(TARGET ${suite})
    target_link_libraries(${suite} PRIVATE ardelink_host)
  endif()
endforeach()

# The relay runs the helper program the tool runs.
if(TARGET https_relay_test)
  if(TARGET ardelink_fetch)
    target_compile_definitions(https_relay_test PRIVATE
      ARDELINK_FETCH_PATH="$<TARGET_FILE:ardelink_fetch>")
    add_dependencies(https_relay_test ardelink_fetch)
  else()
    target_compile_definitions(https_relay_test PRIVATE ARDELINK_FETCH_PATH="")
  endif()
endif()

# The HTTP client of the server's suites.
find_package(PkgConfig REQUIRED)
pkg_check_modules(CPP_HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
foreach(suite ${ardelink_serve_suites})
  target_link_libraries(${suite} PRIVATE PkgConfig::CPP_HTTPLIB)
endforeach()

# The page in headless Chromium, driven through Debian's python3-selenium
# (the system's Python, where Debian puts it). The script skips itself (77)
# when the browser, its driver or Selenium is missing.
find_program(ARDELINK_SYSTEM_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH)
if(NOT ARDELINK_SYSTEM_PYTHON)
  find_program(ARDELINK_SYSTEM_PYTHON python3)
endif()
if(TARGET ardelink_tool AND ARDELINK_SYSTEM_PYTHON)
  add_test(NAME serve_browser_test
    COMMAND ${ARDELINK_SYSTEM_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/browser/serve_page_test.py
      $<TARGET_FILE:ardelink_tool> ${PROJECT_BINARY_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/data)
  set_tests_properties(serve_browser_test PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 240)
endif()

# A project that adds the source tree as a subdirectory needs neither
# GoogleTest nor Google Benchmark.
add_test(NAME subdirectory_consumer_test
  COMMAND ${CMAKE_COMMAND}
    -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
    -DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/subdirectory_consumer
    -DCONSUMER_DIR=${CMAKE_CURRENT_SOURCE_DIR}/install/subdirectory
    "-DGENERATOR=${CMAKE_GENERATOR}"
    -P ${CMAKE_CURRENT_SOURCE_DIR}/install/check_subdirectory.cmake)
set_tests_properties(subdirectory_consumer_test PROPERTIES TIMEOUT 300)

# The manual pages name every option of the help; the bash completion
# offers the options, formats, registries and subcommands.
if(TARGET ardelink_tool)
  add_test(NAME manual_pages_test
    COMMAND ${CMAKE_COMMAND}
      -DTOOL=$<TARGET_FILE:ardelink_tool> -DSERVER=$<TARGET_FILE:ardelink_serve>
      -DTOOL_PAGE=${PROJECT_SOURCE_DIR}/tools/ardelink/ardelink.1
      -DSERVER_PAGE=${PROJECT_SOURCE_DIR}/tools/ardelink-serve/ardelink-serve.1
      -P ${CMAKE_CURRENT_SOURCE_DIR}/install/check_manual_pages.cmake)
  set_tests_properties(manual_pages_test PROPERTIES TIMEOUT 60)
  find_program(ARDELINK_BASH bash)
  if(ARDELINK_BASH)
    add_test(NAME completion_test
      COMMAND ${ARDELINK_BASH} ${CMAKE_CURRENT_SOURCE_DIR}/install/check_completion.sh
        ${PROJECT_SOURCE_DIR}/tools/ardelink/completion)
    set_tests_properties(completion_test PROPERTIES TIMEOUT 60)
  endif()
endif()

# The Debian package, installed into an empty root with dpkg.
find_program(ARDELINK_DPKG_DEB dpkg-deb)
find_program(ARDELINK_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(TARGET ardelink_tool AND ARDELINK_DPKG_DEB AND ARDELINK_DPKG_SHLIBDEPS)
  add_test(NAME debian_package_test
    COMMAND ${CMAKE_COMMAND}
      -DCPACK=${CMAKE_CPACK_COMMAND} -DBUILD_DIR=${PROJECT_BINARY_DIR}
      -DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/debian_package
      -DVERSION=${PROJECT_VERSION}
      -P ${CMAKE_CURRENT_SOURCE_DIR}/install/check_package.cmake)
  set_tests_properties(debian_package_test PROPERTIES TIMEOUT 240)
endif()

# The compiled special-purpose table is what data/iana/ gives.
find_package(Python3 COMPONENTS Interpreter)
if(Python3_Interpreter_FOUND)
  add_test(NAME special_purpose_table_current
    COMMAND ${Python3_EXECUTABLE}
      ${PROJECT_SOURCE_DIR}/scripts/generate-special-purpose-table --check)
  set_tests_properties(special_purpose_table_current PROPERTIES TIMEOUT 60)
endif()
