# `ardelink serve`: the HTTP server, built into the tool. The page's files are
# turned into arrays at build time by CMake itself, so nothing is fetched.
find_package(PkgConfig REQUIRED)
pkg_check_modules(CPP_HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)

set(serve_dir ${CMAKE_CURRENT_LIST_DIR})
set(serve_generated ${CMAKE_CURRENT_BINARY_DIR}/serve_assets)
set(serve_page_files index.html style.css app.js)
set(serve_embedded)
foreach(page_file ${serve_page_files})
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

target_sources(ardelink_tool PRIVATE
  ${serve_dir}/serve_command.cpp
  ${serve_dir}/lookup_pool.cpp
  ${serve_dir}/connection_queue.cpp
  ${serve_dir}/deadline_stream.cpp
  ${serve_dir}/http_server.cpp
  ${serve_dir}/api_routes.cpp
  ${serve_dir}/page_assets.cpp
  ${serve_embedded})
target_include_directories(ardelink_tool PRIVATE ${serve_generated} ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(ardelink_tool PRIVATE PkgConfig::CPP_HTTPLIB)
