# Steps the packaging scripts share: a fresh install of the build tree, and a vorhost serve
# started in the background whose address is read from what it prints, and ended with Ctrl-C.

# Installs BUILD_DIR into WORK_DIR/prefix (WORK_DIR made anew) and sets prefix to it.
macro(vor_fresh_install)
  file(REMOVE_RECURSE ${WORK_DIR})
  set(prefix ${WORK_DIR}/prefix)
  execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix}
    RESULT_VARIABLE rc OUTPUT_QUIET)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "cmake --install failed")
  endif()
endmacro()

# Runs the shell command line in the background, its output in log, and waits up to 30 s for
# the address it serves; sets address and pid, or fails naming what it printed.
macro(vor_start_serve command_line log)
  execute_process(COMMAND sh -c "${command_line} > '${log}' 2>&1 & echo $!"
    OUTPUT_VARIABLE pid OUTPUT_STRIP_TRAILING_WHITESPACE)
  set(address "")
  foreach(attempt RANGE 300)
    file(READ ${log} text)
    if(text MATCHES "http://127\\.0\\.0\\.1:[0-9]+/")
      set(address ${CMAKE_MATCH_0})
      break()
    endif()
    execute_process(COMMAND sleep 0.1)
  endforeach()
  if(NOT address)
    execute_process(COMMAND kill ${pid})
    message(FATAL_ERROR "vorhost serve printed no address: ${text}")
  endif()
  # It listens before it has read the models named on its command line: the state says
  # "starting" until they are imported and the script has run.
  set(started FALSE)
  foreach(attempt RANGE 300)
    file(DOWNLOAD ${address}api/state ${log}.state STATUS status)
    list(GET status 0 code)
    if(code EQUAL 0)
      file(READ ${log}.state state)
      if(state MATCHES "\"starting\":null")
        set(started TRUE)
        break()
      endif()
    endif()
    execute_process(COMMAND sleep 0.1)
  endforeach()
  if(NOT started)
    execute_process(COMMAND kill ${pid})
    file(READ ${log} text)
    message(FATAL_ERROR "vorhost serve did not start in 30 s: ${text}")
  endif()
endmacro()

# Ends the serve started by vor_start_serve as Ctrl-C would, and waits up to 10 s for it to go.
macro(vor_stop_serve)
  execute_process(COMMAND kill -INT ${pid})
  foreach(attempt RANGE 100)
    execute_process(COMMAND kill -0 ${pid} RESULT_VARIABLE alive OUTPUT_QUIET ERROR_QUIET)
    if(NOT alive EQUAL 0)
      break()
    endif()
    execute_process(COMMAND sleep 0.1)
  endforeach()
endmacro()
