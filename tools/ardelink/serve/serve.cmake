# `ardelink serve`: the tool runs ardelink-serve, a program of its own that
# holds the HTTP server, so the lookup tool loads no HTTP or TLS library.
# The server is built from the tool's own sources (options, lookups, output
# formats) and the files here. The page's files are turned into arrays at
# build time by CMake itself, so nothing is fetched.
find_package(PkgConfig REQUIRED)
pkg_check_modules(CPP_HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)

set(serve_dir ${CMAKE_CURRENT_LIST_DIR})
set(serve_generated ${CMAKE_CURRENT_BINARY_DIR}/serve_assets)
set(serve_embedded)
foreach(page_file index.html style.css app.js)
  set(output ${serve_generated}/${page_file}.inc)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${serve_dir}/page/${page_file} -DOUTPUT=${output}
            -P ${serve_dir}/embed_file.cmake
    DEPENDS ${serve_dir}/page/${page_file} ${serve_dir}/embed_file.cmake
    COMMENT "Embedding ${page_file}"
    VERBATIM)
  list(APPEND serve_embedded ${output})
endforeach()

target_sources(ardelink_tool PRIVATE ${serve_dir}/serve_launch.cpp)

# Every source of the tool but its main().
get_target_property(tool_sources ardelink_tool SOURCES)
list(FILTER tool_sources EXCLUDE REGEX "(^|/)(main|serve_launch)\\.cpp$")
list(TRANSFORM tool_sources PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/ REGEX "^[^/]")

add_executable(ardelink_serve
  ${tool_sources}
  ${serve_dir}/serve_main.cpp
  ${serve_dir}/serve_command.cpp
  ${serve_dir}/lookup_pool.cpp
  ${serve_dir}/connection_queue.cpp
  ${serve_dir}/deadline_stream.cpp
  ${serve_dir}/http_server.cpp
  ${serve_dir}/api_routes.cpp
  ${serve_dir}/page_assets.cpp
  ${serve_embedded})
set_target_properties(ardelink_serve PROPERTIES OUTPUT_NAME ardelink-serve)
target_compile_definitions(ardelink_serve PRIVATE ARDELINK_VERSION_TEXT="${PROJECT_VERSION}")
target_include_directories(ardelink_serve PRIVATE
  ${serve_generated} ${CMAKE_CURRENT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/include)
target_link_libraries(ardelink_serve PRIVATE
  $<LINK_ONLY:ardelink_internal> nlohmann_json::nlohmann_json Threads::Threads
  PkgConfig::CPP_HTTPLIB)
ardelink_set_warnings(ardelink_serve)
# The tool finds the server beside itself.
add_dependencies(ardelink_tool ardelink_serve)
install(TARGETS ardelink_serve RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
