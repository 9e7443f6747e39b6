# The Debian package: `cpack -G DEB` in a build folder makes
# ardelink_VERSION_ARCH.deb of the component "tool" (the tool, the server,
# the manual pages and shell completion). The library and its headers stay
# out: the tool links the library's archive. dpkg-shlibdeps works out the
# run-time dependencies from the programs themselves.

find_program(ARDELINK_DPKG dpkg)
set(ARDELINK_DEB_ARCHITECTURE amd64)
if(ARDELINK_DPKG)
  execute_process(COMMAND ${ARDELINK_DPKG} --print-architecture
    OUTPUT_VARIABLE ARDELINK_DEB_ARCHITECTURE OUTPUT_STRIP_TRAILING_WHITESPACE)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ardelink)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "who holds an IP address, from the chain of WHOIS registries")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL tool)
set(CPACK_DEBIAN_TOOL_PACKAGE_NAME ardelink)
set(CPACK_DEBIAN_TOOL_FILE_NAME
  ardelink_${PROJECT_VERSION}_${ARDELINK_DEB_ARCHITECTURE}.deb)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${ARDELINK_DEB_ARCHITECTURE})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "ardelink developers <ardelink@example.org>")
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "Looks up which network range, organisation and country hold an IPv4 or\n\
IPv6 address by asking the WHOIS registries in turn. The package holds the\n\
command-line tool ardelink and ardelink-serve, a local web page and JSON API.")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)

include(CPack)
