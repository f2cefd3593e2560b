# A module author's loop, out of the tree, as the template's README walks it: the template
# copied and built against a fresh install, served with a model in tests/models, a session
# picked and selected through the page's API, downloaded for tests/ and saved there, then the
# checkout copied elsewhere, built anew, and its CTest green with that session as it is.
# Usage: cmake -DBUILD_DIR=... -DSOURCE_DIR=... -DWORK_DIR=... -DGENERATOR=... -DCURL=... -P ...
include(${CMAKE_CURRENT_LIST_DIR}/InstallSteps.cmake)
vor_fresh_install()
set(checkout ${WORK_DIR}/my-commands)
file(COPY ${prefix}/share/doc/VORImmZEPGenCmd/examples/new-module/ DESTINATION ${checkout})
file(COPY ${SOURCE_DIR}/examples/models/bench.step DESTINATION ${checkout}/tests/models)

function(build_module folder)
  execute_process(COMMAND ${CMAKE_COMMAND} -S ${folder} -B ${folder}/build -G ${GENERATOR}
    -DCMAKE_PREFIX_PATH=${prefix} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(rc EQUAL 0)
    execute_process(COMMAND ${CMAKE_COMMAND} --build ${folder}/build
      RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  endif()
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "building ${folder} against ${prefix} failed:\n${out}")
  endif()
endfunction()
build_module(${checkout})

# The page's server, in the checkout, as the README says.
set(log ${WORK_DIR}/serve.log)
vor_start_serve("cd '${checkout}' && XDG_CACHE_HOME='${WORK_DIR}/cache' '${prefix}/bin/vorhost' serve --port 0 --module '${prefix}/lib/libVORImmZEPGenCmd.so' --module build/libMyCommands.so tests/models/bench.step" ${log})

# What a person does on the page: each a statement the page posts.
set(failure "")
foreach(statement
    "start MySelectionLister"
    "select bench:Bench/Leg-1/Leg-1.shape bench:Bench/Bracket-2/Bolt-1/Bolt-1.shape"
    "start MyPartCounter"
    "pick bench:Bench/Leg-2/Leg-2.shape"
    "pick bench:Bench")
  execute_process(COMMAND ${CURL} -s -o ${WORK_DIR}/answer -w "%{http_code}" -H "Content-Type: text/plain"
    --data-binary "${statement}" ${address}api/run OUTPUT_VARIABLE code)
  if(NOT code STREQUAL "200")
    file(READ ${WORK_DIR}/answer answer)
    set(failure "${failure}\n  ${statement}: ${code} ${answer}")
  endif()
endforeach()
execute_process(COMMAND ${CURL} -s -o ${checkout}/tests/picked.vor -w "%{http_code}"
  "${address}api/session?relative-to=tests" OUTPUT_VARIABLE code)
if(NOT code STREQUAL "200")
  set(failure "${failure}\n  the download for tests/: ${code}")
endif()
vor_stop_serve()
if(failure)
  file(READ ${log} text)
  message(FATAL_ERROR "the page's session could not be recorded:${failure}\n${text}")
endif()
file(READ ${checkout}/tests/picked.vor picked)
foreach(expected "load ../build/libMyCommands.so" "import models/bench.step"
                 "expect report listed 2 paths: Bench/Leg-1/Leg-1.shape, Bench/Bracket-2/Bolt-1/Bolt-1.shape"
                 "expect event path-refused" "expect report counted 1 part: Bench (StepProduct)")
  string(FIND "${picked}" "${expected}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "expected '${expected}' in the downloaded session:\n${picked}")
  endif()
endforeach()

# The checkout elsewhere (its sources and tests, no build), built anew: the session runs green
# as a CTest test as it was downloaded.
set(copy ${WORK_DIR}/elsewhere/my-commands)
file(MAKE_DIRECTORY ${WORK_DIR}/elsewhere)
file(COPY ${checkout}/ DESTINATION ${copy} PATTERN build EXCLUDE)
file(REMOVE_RECURSE ${checkout})
build_module(${copy})
execute_process(COMMAND ${CMAKE_CTEST_COMMAND} --test-dir ${copy}/build --output-on-failure
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0 OR NOT out MATCHES "100% tests passed, 0 tests failed out of 3")
  message(FATAL_ERROR "the copy's sessions did not pass:\n${out}\n${picked}")
endif()
if(NOT EXISTS ${copy}/build/test-cache/vorhost)
  message(FATAL_ERROR "the session's import kept nothing in the copy's build tree")
endif()
message(STATUS "a session recorded on the page ran as a CTest test of a copy of the checkout")
