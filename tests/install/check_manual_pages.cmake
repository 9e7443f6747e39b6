# Every option a program's --help names is named in its manual page. Run
# by ctest with cmake -P: TOOL is the built tool, SERVER the built server,
# TOOL_PAGE and SERVER_PAGE their roff sources.

function(help_of out)
  execute_process(COMMAND ${ARGN}
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE error TIMEOUT 60)
  if(NOT result EQUAL 0)
    list(JOIN ARGN " " command)
    message(FATAL_ERROR "${command} failed (${result}): ${error}")
  endif()
  # A ";" would split the text where it is handed on as a list, and a
  # bracket would keep a list's items together.
  string(REGEX REPLACE "[][();]" " " output "${output}")
  set(${out} "${output}" PARENT_SCOPE)
endfunction()

# The page as a reader sees its words: roff's "\-" is "-", font changes
# are nothing.
function(page_text out file)
  file(READ ${file} page)
  string(REPLACE "\\-" "-" page "${page}")
  string(REGEX REPLACE "\\\\f[BIRP]" "" page "${page}")
  set(${out} "${page}" PARENT_SCOPE)
endfunction()

# The option names of a help text: --long ones, and -x where a short one
# stands before its long one ("-j, --jobs").
function(options_of out help)
  string(REGEX MATCHALL "(^|[ ,\n])--[a-z][-a-z]*" long "${help}")
  string(REGEX MATCHALL "(^|[ \n])-[a-zA-Z]," short "${help}")
  set(names)
  foreach(name ${long} ${short})
    string(REGEX REPLACE "^[ ,\n]|,$" "" name "${name}")
    list(APPEND names ${name})
  endforeach()
  list(REMOVE_DUPLICATES names)
  set(${out} ${names} PARENT_SCOPE)
endfunction()

set(missing)
function(check_page help_command page_file)
  help_of(help ${help_command})
  string(REPLACE ";" " " help_command "${help_command}")
  get_filename_component(program ${help_command} NAME)
  page_text(page ${page_file})
  options_of(names "${help}")
  list(LENGTH names count)
  if(count LESS 5)
    message(FATAL_ERROR "found only ${count} options in the help of ${help_command}: ${help}")
  endif()
  get_filename_component(page_name ${page_file} NAME)
  foreach(name ${names})
    if(NOT page MATCHES "(^|[^-a-z])${name}([^-a-z]|$)")
      list(APPEND missing "${page_name} does not name ${name}, which `${program}` names")
    endif()
  endforeach()
  message(STATUS "${page_name}: the ${count} options of `${program}`")
  set(missing ${missing} PARENT_SCOPE)
endfunction()

check_page("${TOOL};--help" ${TOOL_PAGE})
check_page("${TOOL};serve;--help" ${SERVER_PAGE})
check_page("${SERVER};--help" ${SERVER_PAGE})
if(missing)
  list(JOIN missing "\n" missing)
  message(FATAL_ERROR "${missing}")
endif()
