# The plug-in's dynamic symbols: the marker and the two factories by their plain names, the three
# exported classes, and nothing of the two local classes or of the module's internal state.
# Usage: cmake -DNM=nm -DMODULE=path/libVORImmZEPGenCmd.so -P CheckModuleSymbols.cmake
execute_process(COMMAND ${NM} -D --defined-only ${MODULE} OUTPUT_VARIABLE symbols RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm failed on ${MODULE}")
endif()
set(problems "")
foreach(name MORVANE_OLMA_INTERNAL_VORImmZEPGenCmd fctCreateVORImmSimpleCommand
             fctCreateVORImmCmdSSOLogin)
  if(NOT symbols MATCHES "[ \n]${name}\n")
    string(APPEND problems "missing unmangled ${name}\n")
  endif()
endforeach()
foreach(class VORImmObjectDescAgent VORImmSimpleCommand VORImmCmdBase)
  string(LENGTH ${class} length)
  if(NOT symbols MATCHES "_ZTV${length}${class}\n")
    string(APPEND problems "missing the vtable of ${class}\n")
  endif()
endforeach()
if(NOT symbols MATCHES "_ZN21VORImmObjectDescAgent11meta_objectE\n")
  string(APPEND problems "missing VORImmObjectDescAgent::meta_object\n")
endif()
foreach(internal VORImmCmdSSOLogin VORImmSSOLoginAgent SavedDefaultCommand CoreTypeNameTable
                 FindCoreTypeName)
  # The factory's plain name contains a local class's name; only other symbols count.
  string(REPLACE "fctCreateVORImmCmdSSOLogin" "" rest "${symbols}")
  if(rest MATCHES "${internal}")
    string(APPEND problems "exports something of ${internal}\n")
  endif()
endforeach()
if(problems)
  message(FATAL_ERROR "${MODULE}:\n${problems}")
endif()
