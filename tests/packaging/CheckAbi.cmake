# Compares the plug-in's binary interface with the committed baseline; fails on an incompatible
# change (a removed or changed export, a changed layout of an exported class).
# Usage: cmake -DABIDIFF=abidiff -DMODULE=... -DBASELINE=... -P CheckAbi.cmake
execute_process(COMMAND ${ABIDIFF} --no-added-syms ${BASELINE} ${MODULE}
  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
# abidiff's status is a bit field: 1 error, 2 usage error, 4 ABI change, 8 incompatible change.
math(EXPR failing "${rc} & 11")
if(NOT failing EQUAL 0)
  message(FATAL_ERROR "abidiff reports an incompatible change (status ${rc}):\n${out}${err}\n"
    "To change the binary interface on purpose, regenerate the baseline: see the README.")
endif()
message(STATUS "binary interface compatible with ${BASELINE} (abidiff status ${rc})\n${out}")
