# Compares the plug-in's dynamic symbol table with the list of what its public interface names.
# Usage: cmake -DNM=nm -DMODULE=path/libVORImmZEPGenCmd.so -DEXPECTED=exports.txt -P CheckExports.cmake
execute_process(COMMAND ${NM} -D --defined-only --format=posix ${MODULE}
  OUTPUT_VARIABLE raw RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm failed on ${MODULE}")
endif()
string(REPLACE "\n" ";" lines "${raw}")
set(actual)
foreach(line IN LISTS lines)
  if(line STREQUAL "")
    continue()
  endif()
  string(REGEX REPLACE " .*" "" name "${line}")
  # Symbols the linker defines in every shared object are not part of the interface.
  if(name MATCHES "^(_init|_fini|_edata|_end|__bss_start)$")
    continue()
  endif()
  list(APPEND actual "${name}")
endforeach()
list(SORT actual)
list(REMOVE_DUPLICATES actual)

file(STRINGS ${EXPECTED} expected REGEX "^[^#]")
list(SORT expected)

set(missing ${expected})
list(REMOVE_ITEM missing ${actual})
set(extra ${actual})
list(REMOVE_ITEM extra ${expected})
if(missing OR extra)
  string(REPLACE ";" "\n  " missing_text "${missing}")
  string(REPLACE ";" "\n  " extra_text "${extra}")
  message(FATAL_ERROR "The plug-in's exports differ from ${EXPECTED}\n"
    "missing (lost exports):\n  ${missing_text}\n"
    "unexpected (leaked internals):\n  ${extra_text}\n"
    "If the public interface changed on purpose, update ${EXPECTED} (mangled names; see nm -D).")
endif()
list(LENGTH actual count)
message(STATUS "${count} exported symbols match ${EXPECTED}")
