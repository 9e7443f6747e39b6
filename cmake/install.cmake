# Installation: the shared library, its public headers, the tool, a CMake
# package (find_package(ardelink) gives ardelink::ardelink) and a pkg-config
# file. Only the shared library and include/ are part of the installed
# interface; the object library and src/ stay internal.

include(CMakePackageConfigHelpers)

set(ARDELINK_CMAKE_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/ardelink)

# What a consumer's compiler needs for the public headers.
target_compile_features(ardelink INTERFACE cxx_std_17)

install(TARGETS ardelink EXPORT ardelinkTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/ardelink
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
  FILES_MATCHING PATTERN "*.h")

# The tool, the server, their manual pages and shell completion are the
# component "tool", which the Debian package holds.
if(TARGET ardelink_tool)
  install(TARGETS ardelink_tool RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tool)
  install(FILES
    ${PROJECT_SOURCE_DIR}/tools/ardelink/ardelink.1
    ${PROJECT_SOURCE_DIR}/tools/ardelink-serve/ardelink-serve.1
    DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT tool)
  # bash-completion loads a command's file by the command's name.
  foreach(command ardelink ardelink-serve)
    install(FILES ${PROJECT_SOURCE_DIR}/tools/ardelink/completion/ardelink.bash
      DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
      RENAME ${command} COMPONENT tool)
  endforeach()
  install(FILES ${PROJECT_SOURCE_DIR}/tools/ardelink/completion/_ardelink
    DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/site-functions COMPONENT tool)
endif()

install(EXPORT ardelinkTargets
  NAMESPACE ardelink::
  DESTINATION ${ARDELINK_CMAKE_PACKAGE_DIR})
configure_package_config_file(
  ${CMAKE_CURRENT_LIST_DIR}/ardelinkConfig.cmake.in
  ${PROJECT_BINARY_DIR}/ardelinkConfig.cmake
  INSTALL_DESTINATION ${ARDELINK_CMAKE_PACKAGE_DIR})
write_basic_package_version_file(
  ${PROJECT_BINARY_DIR}/ardelinkConfigVersion.cmake
  VERSION ${PROJECT_VERSION}
  COMPATIBILITY SameMajorVersion)
install(FILES
  ${PROJECT_BINARY_DIR}/ardelinkConfig.cmake
  ${PROJECT_BINARY_DIR}/ardelinkConfigVersion.cmake
  DESTINATION ${ARDELINK_CMAKE_PACKAGE_DIR})

# The pkg-config file finds the prefix from its own place, so that the tree
# still works when installed with `cmake --install --prefix ...` or moved.
set(ARDELINK_PKGCONFIG_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}" OR IS_ABSOLUTE "${CMAKE_INSTALL_INCLUDEDIR}")
  set(ARDELINK_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
  set(ARDELINK_PC_LIBDIR "${CMAKE_INSTALL_FULL_LIBDIR}")
  set(ARDELINK_PC_INCLUDEDIR "${CMAKE_INSTALL_FULL_INCLUDEDIR}")
else()
  file(RELATIVE_PATH ARDELINK_PC_UP
       /prefix/${ARDELINK_PKGCONFIG_DIR} /prefix)
  string(REGEX REPLACE "/$" "" ARDELINK_PC_UP "${ARDELINK_PC_UP}")
  set(ARDELINK_PC_PREFIX "\${pcfiledir}/${ARDELINK_PC_UP}")
  set(ARDELINK_PC_LIBDIR "\${prefix}/${CMAKE_INSTALL_LIBDIR}")
  set(ARDELINK_PC_INCLUDEDIR "\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}")
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/ardelink.pc.in
  ${PROJECT_BINARY_DIR}/ardelink.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/ardelink.pc DESTINATION ${ARDELINK_PKGCONFIG_DIR})
