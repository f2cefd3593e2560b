# Runs vorhost with ARGUMENTS ('^'-separated) and standard input from STDIN (standard output to
# OUTPUT when given); fails unless it exits with STATUS and its output (standard output and error
# together) contains TEXT.
string(REPLACE "^" ";" arguments "${ARGUMENTS}")
set(redirect "")
if(OUTPUT)
  set(redirect OUTPUT_FILE ${OUTPUT})
endif()
execute_process(COMMAND ${VORHOST} ${arguments}
  INPUT_FILE ${STDIN} ${redirect}
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
set(all "${out}${err}")
if(NOT "${status}" STREQUAL "${STATUS}")
  message(FATAL_ERROR "vorhost ${arguments}: exit status ${status}, expected ${STATUS}\n${all}")
endif()
string(FIND "${all}" "${TEXT}" found)
if(found EQUAL -1)
  message(FATAL_ERROR "vorhost ${arguments}: the output lacks '${TEXT}'\n${all}")
endif()
# In JSON lines, every line of the standard output must be one JSON object.
if(ARGUMENTS MATCHES "--format\\^jsonl")
  string(REPLACE "\n" ";" lines "${out}")
  foreach(line IN LISTS lines)
    if(line STREQUAL "")
      continue()
    endif()
    string(JSON type ERROR_VARIABLE jsonError TYPE "${line}")
    if(jsonError OR NOT type STREQUAL "OBJECT")
      message(FATAL_ERROR "vorhost ${arguments}: not a JSON object: ${line}\n${jsonError}")
    endif()
  endforeach()
endif()
message(STATUS "${all}")
