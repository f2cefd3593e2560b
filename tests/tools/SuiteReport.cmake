# vorhost --check --junit REPORT FOLDER, on a folder whose every session ends in an unmet
# expectation of another kind: each session fails with exit status 1, and the report says so.
file(REMOVE ${REPORT})
execute_process(COMMAND ${VORHOST} --check --junit ${REPORT} ${FOLDER}
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 1)
  message(FATAL_ERROR "expected exit status 1, found ${status}\n${out}${err}")
endif()
file(GLOB sessions ${FOLDER}/*.vor)
list(LENGTH sessions count)
if(NOT out MATCHES "\n0 passed, ${count} failed in [0-9.]+ s\n$")
  message(FATAL_ERROR "expected the summary '0 passed, ${count} failed in ...', found:\n${out}")
endif()
file(READ ${REPORT} xml)
set(expected
  "<testsuite name=\"vorhost\" tests=\"${count}\" failures=\"${count}\" errors=\"0\""
  "selection.vor\" line=\"11\""
  "<failure message=\"expected selection 1, found 2\" type=\"unmet expectation\">"
  "<failure message=\"expected selection 1 ToNut, found ToBolt\""
  "<failure message=\"expected faults 1, found 0\""
  "<failure message=\"expected no registered Select, found it can be created\""
  # The transcript, its prompt escaped ('&gt' here: a semicolon would split the list).
  "<system-out>"
  "10&gt")
foreach(part ${expected})
  string(FIND "${xml}" "${part}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "expected the report to hold '${part}', found:\n${xml}")
  endif()
endforeach()
