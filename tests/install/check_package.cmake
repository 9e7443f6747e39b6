# Builds the Debian package of the build in BUILD_DIR, checks its fields,
# installs it with dpkg into an empty root under WORK_DIR and runs the
# installed tool and server from there. Run by ctest with cmake -P.

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})

function(run)
  execute_process(COMMAND ${ARGN}
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE error TIMEOUT 120)
  if(NOT result EQUAL 0)
    list(JOIN ARGN " " command)
    message(FATAL_ERROR "failed (${result}): ${command}\n${output}${error}")
  endif()
  set(run_output "${output}" PARENT_SCOPE)
endfunction()

run(${CPACK} -G DEB --config ${BUILD_DIR}/CPackConfig.cmake -B ${WORK_DIR}/out)
run(dpkg --print-architecture)
string(STRIP "${run_output}" architecture)
set(deb ${WORK_DIR}/out/ardelink_${VERSION}_${architecture}.deb)
if(NOT EXISTS ${deb})
  file(GLOB made ${WORK_DIR}/out/*.deb)
  message(FATAL_ERROR "no ${deb}; made: ${made}")
endif()

function(expect_field name pattern)
  run(dpkg-deb -f ${deb} ${name})
  string(STRIP "${run_output}" value)
  if(NOT value MATCHES "${pattern}")
    message(FATAL_ERROR "${name}: \"${value}\", want it to match ${pattern}")
  endif()
  message(STATUS "${name}: ${value}")
endfunction()
expect_field(Package "^ardelink$")
expect_field(Version "^${VERSION}$")
expect_field(Architecture "^${architecture}$")
# The server is a program of its own with shared libraries; the tool needs
# the C library at most.
expect_field(Depends "(^|, )libc6( |,|$)")

# A root of its own: dpkg's database in it is empty, so the libraries the
# package depends on are this machine's, not recorded there.
set(root ${WORK_DIR}/root)
file(MAKE_DIRECTORY ${root}/var/lib/dpkg/info ${root}/var/lib/dpkg/updates)
file(TOUCH ${root}/var/lib/dpkg/status ${root}/var/lib/dpkg/available)
run(dpkg --root=${root} --force-not-root --force-depends --force-script-chrootless
  --log=/dev/null -i ${deb})

foreach(installed
    usr/bin/ardelink usr/bin/ardelink-serve
    usr/share/man/man1/ardelink.1 usr/share/man/man1/ardelink-serve.1
    usr/share/bash-completion/completions/ardelink
    usr/share/bash-completion/completions/ardelink-serve
    usr/share/zsh/site-functions/_ardelink)
  if(NOT EXISTS ${root}/${installed})
    message(FATAL_ERROR "the package does not install ${installed}")
  endif()
endforeach()
foreach(internal usr/include/ardelink/who.h)
  if(EXISTS ${root}/${internal})
    message(FATAL_ERROR "the package holds ${internal}")
  endif()
endforeach()

run(${root}/usr/bin/ardelink --version)
if(NOT run_output STREQUAL "ardelink ${VERSION}\n")
  message(FATAL_ERROR "the installed tool printed: ${run_output}")
endif()
# `ardelink serve` finds the server beside itself.
run(${root}/usr/bin/ardelink serve --help)
if(NOT run_output MATCHES "^Usage: ardelink serve")
  message(FATAL_ERROR "the installed server printed: ${run_output}")
endif()
message(STATUS "installed and ran ${deb}")
