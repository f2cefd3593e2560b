# Installs the build tree into a fresh prefix, then builds the sample module out of tree against
# the installed package with find_package, and runs the installed vorhost.
# Usage: cmake -DBUILD_DIR=... -DSOURCE_DIR=... -DWORK_DIR=... -DGENERATOR=Ninja -P ...
include(${CMAKE_CURRENT_LIST_DIR}/InstallSteps.cmake)
vor_fresh_install()
# The sample module as the package installs it, beside its docs: its commands and its panel.
set(docs ${prefix}/share/doc/VORImmZEPGenCmd)
foreach(f sessions.md serve.md examples/module/VORSamplePanel.cpp examples/new-module/README.md)
  if(NOT EXISTS ${docs}/${f})
    message(FATAL_ERROR "the install lacks share/doc/VORImmZEPGenCmd/${f}")
  endif()
endforeach()
execute_process(COMMAND ${CMAKE_COMMAND} -S ${docs}/examples -B ${WORK_DIR}/sample -G ${GENERATOR}
  -DCMAKE_PREFIX_PATH=${prefix} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "configuring the sample module against ${prefix} failed")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${WORK_DIR}/sample RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "building the sample module against ${prefix} failed")
endif()
foreach(f bin/vorhost lib/libVORImmZEPGenCmd.so lib/libVORHost.so
          lib/cmake/VORImmZEPGenCmd/VORImmZEPGenCmdConfig.cmake
          include/VORImmZEPGenCmd/VORImmCmdBase.h include/VORImmZEPGenCmd/host/VORCommand.h)
  if(NOT EXISTS ${prefix}/${f})
    message(FATAL_ERROR "the install lacks ${f}")
  endif()
endforeach()
# The installed vorhost finds the installed plug-in from its own location and runs a session.
execute_process(COMMAND ${prefix}/bin/vorhost --check ${SOURCE_DIR}/examples/sessions/tour.vor
  RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the installed vorhost failed the tour session (status ${rc})")
endif()
# A bare name finds the installed copy beside vorhost; the module just built loads by its path,
# in a session or with --module beside the plug-in, as the README says.
set(built ${WORK_DIR}/sample/libVORSampleImmCommands.so)
file(WRITE ${WORK_DIR}/load.vor "load VORSampleImmCommands\nunload VORSampleImmCommands\nload ${built}\n")
execute_process(COMMAND ${prefix}/bin/vorhost --check ${WORK_DIR}/load.vor
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
file(REAL_PATH ${prefix}/lib installed)
foreach(loaded "module-loaded ${installed}/libVORSampleImmCommands.so" "module-loaded ${built}")
  string(FIND "${out}" "${loaded}" at)
  if(NOT rc EQUAL 0 OR at EQUAL -1)
    message(FATAL_ERROR "expected '${loaded}' (status ${rc}):\n${out}${err}")
  endif()
endforeach()
file(WRITE ${WORK_DIR}/registered.vor "expect registered VORImmSimpleCommand\nexpect registered VORSampleSelectionCommand\n")
execute_process(COMMAND ${prefix}/bin/vorhost --module VORImmZEPGenCmd --module ${built}
  --check ${WORK_DIR}/registered.vor RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "--module VORImmZEPGenCmd --module ${built}: status ${rc}\n${out}${err}")
endif()
# The template of a new module: copied out of the tree, built against the install, and its
# sessions green in CTest with a JUnit report, as its README says.
file(COPY ${SOURCE_DIR}/examples/new-module DESTINATION ${WORK_DIR})
execute_process(COMMAND ${CMAKE_COMMAND} -S ${WORK_DIR}/new-module -B ${WORK_DIR}/new-module/build
  -G ${GENERATOR} -DCMAKE_PREFIX_PATH=${prefix} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(rc EQUAL 0)
  execute_process(COMMAND ${CMAKE_COMMAND} --build ${WORK_DIR}/new-module/build
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
endif()
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "building the new-module template against ${prefix} failed:\n${out}")
endif()
execute_process(COMMAND ${CMAKE_CTEST_COMMAND} --test-dir ${WORK_DIR}/new-module/build
  --output-on-failure --output-junit junit.xml RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0 OR NOT out MATCHES "100% tests passed, 0 tests failed out of 2"
   OR NOT EXISTS ${WORK_DIR}/new-module/build/junit.xml)
  message(FATAL_ERROR "the new-module template's sessions did not pass:\n${out}")
endif()
# Each session's imports are kept in the module's build tree, not in the user's cache.
execute_process(COMMAND ${CMAKE_CTEST_COMMAND} --test-dir ${WORK_DIR}/new-module/build
  --show-only=json-v1 OUTPUT_VARIABLE listed RESULT_VARIABLE rc)
string(JSON tests_listed LENGTH "${listed}" tests)
math(EXPR last "${tests_listed} - 1")
foreach(i RANGE ${last})
  string(JSON name GET "${listed}" tests ${i} name)
  string(JSON properties GET "${listed}" tests ${i} properties)
  string(FIND "${properties}" "XDG_CACHE_HOME=${WORK_DIR}/new-module/build/test-cache" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "expected ${name} to keep its imports in the build tree:\n${properties}")
  endif()
endforeach()

# With the STEP importer: its library and headers are installed, another module's test links it
# by its target alone and imports a file, and the installed vorhost runs the roads on one.
if(WITH_STEP)
  foreach(f include/VORImmZEPGenCmd/step/VORStepImport.h
            include/VORImmZEPGenCmd/testkit/VORStepAssemblyWriter.h lib/libVORHostStep.so
            lib/libVORHostStepTestKit.so)
    if(NOT EXISTS ${prefix}/${f})
      message(FATAL_ERROR "the install lacks ${f}")
    endif()
  endforeach()
  execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR}/tests/packaging/step_consumer
    -B ${WORK_DIR}/step_consumer -G ${GENERATOR} -DCMAKE_PREFIX_PATH=${prefix} RESULT_VARIABLE rc)
  if(rc EQUAL 0)
    execute_process(COMMAND ${CMAKE_COMMAND} --build ${WORK_DIR}/step_consumer RESULT_VARIABLE rc)
  endif()
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "building a STEP test against ${prefix} failed")
  endif()
  execute_process(COMMAND ${WORK_DIR}/step_consumer/step_consumer ${WORK_DIR}/frame.step
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "the STEP test built against the install failed: ${out}")
  endif()
  execute_process(COMMAND ${prefix}/bin/vorhost --check ${SOURCE_DIR}/examples/sessions/step-bench.vor
    RESULT_VARIABLE rc OUTPUT_VARIABLE out)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "the installed vorhost failed the step-bench session (status ${rc})")
  endif()
endif()
message(STATUS "sample module built against the package installed in ${prefix}")
