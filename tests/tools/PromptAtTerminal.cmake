# Types a session at vorhost on a terminal (util-linux's script gives it one) with JSON lines
# going to a file: the file holds JSON objects only, and the prompt reached the terminal.
set(out ${WORK}/prompt-at-terminal.jsonl)
execute_process(COMMAND ${SCRIPT_PROGRAM} -qec "'${VORHOST}' --format jsonl > '${out}'" /dev/null
  INPUT_FILE ${TYPED} TIMEOUT 60
  RESULT_VARIABLE status OUTPUT_VARIABLE terminal ERROR_VARIABLE err)
if(NOT status EQUAL 2)
  message(FATAL_ERROR "exit status ${status}, expected 2 (a bad line was typed)\n${terminal}${err}")
endif()
string(FIND "${terminal}" "vorhost> " prompt)
if(prompt EQUAL -1)
  message(FATAL_ERROR "no prompt on the terminal:\n${terminal}")
endif()
file(STRINGS ${out} lines)
list(LENGTH lines count)
if(count LESS 5)
  message(FATAL_ERROR "too few JSON lines:\n${lines}")
endif()
foreach(line IN LISTS lines)
  string(JSON type ERROR_VARIABLE jsonError TYPE "${line}")
  if(jsonError OR NOT type STREQUAL "OBJECT")
    message(FATAL_ERROR "not a JSON object: ${line}")
  endif()
endforeach()
