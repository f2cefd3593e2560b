# Messages quote what a session names in a readable prefix and escape control bytes: a huge name
# costs no more than a line on the error stream, and no ESC, BEL or NUL reaches a terminal raw.
string(REPEAT "N" 1000000 huge)
set(statements "start ${huge}" "pick ${huge}" "load ${huge}" "cancel ${huge}" "switch ${huge}"
               "path P ${huge}" "expect report ${huge}")
foreach(statement IN LISTS statements)
  string(SUBSTRING "${statement}" 0 14 shown)
  file(WRITE ${WORK}/huge.vor "editor Design default Select\n${statement}\n")
  execute_process(COMMAND ${VORHOST} --check ${WORK}/huge.vor
    RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE err)
  string(LENGTH "${err}" length)
  if(status EQUAL 0 OR length GREATER 1000)
    message(FATAL_ERROR "${shown}...: exit status ${status}, ${length} bytes on stderr")
  endif()
endforeach()

execute_process(COMMAND ${VORHOST} ${SOURCE}/scripts/control-bytes.vor
  RESULT_VARIABLE status OUTPUT_FILE ${WORK}/control.out ERROR_FILE ${WORK}/control.err)
if(NOT status EQUAL 2)
  message(FATAL_ERROR "control-bytes.vor: exit status ${status}, expected 2")
endif()
foreach(stream out err)
  file(READ ${WORK}/control.${stream} hex HEX)
  # Each byte is two hex digits: look at even positions only.
  string(REGEX MATCHALL ".." bytes "${hex}")
  foreach(byte 1b 07 00)
    list(FIND bytes ${byte} at)
    if(NOT at EQUAL -1)
      message(FATAL_ERROR "control-bytes.vor: a raw 0x${byte} on std${stream}")
    endif()
  endforeach()
  file(READ ${WORK}/control.${stream} text)
  string(FIND "${text}" "\\x1b" escaped)
  if(escaped EQUAL -1)
    message(FATAL_ERROR "control-bytes.vor: no escaped ESC on std${stream}:\n${text}")
  endif()
endforeach()
