# Fails when a file of the host includes a header from a layer above its own.
#
#   cmake -DHOST_DIR=<host folder> -DLAYERS=component,plm,... [-DEXTRA_LAYERS=step,testkit]
#         -P CheckHostLayers.cmake
#
# LAYERS is the order from the bottom up (',' or ';' between names). A layer may include headers of its own layer and of the
# layers before it, public or internal; the standard library and system headers are not checked.
# Layers that are built as libraries of their own on top of the host (EXTRA_LAYERS, e.g. step) sit
# above all of LAYERS.
if(NOT HOST_DIR OR NOT LAYERS)
  message(FATAL_ERROR "usage: cmake -DHOST_DIR=... -DLAYERS=a,b,c -P CheckHostLayers.cmake")
endif()
string(REPLACE "," ";" LAYERS "${LAYERS}")
string(REPLACE "," ";" EXTRA_LAYERS "${EXTRA_LAYERS}")
set(all_layers ${LAYERS} ${EXTRA_LAYERS})

# Where each header lives.
set(index 0)
foreach(layer ${all_layers})
  file(GLOB headers ${HOST_DIR}/${layer}/*.h ${HOST_DIR}/${layer}/internal/*.h)
  foreach(header ${headers})
    get_filename_component(name ${header} NAME)
    if(DEFINED "layer_of_${name}")
      message(FATAL_ERROR "${name} exists in two layers: ${layer_of_${name}} and ${layer}")
    endif()
    set("layer_of_${name}" ${layer})
    set("rank_of_${name}" ${index})
  endforeach()
  math(EXPR index "${index} + 1")
endforeach()

set(violations 0)
set(index 0)
foreach(layer ${all_layers})
  file(GLOB files ${HOST_DIR}/${layer}/*.h ${HOST_DIR}/${layer}/*.cpp ${HOST_DIR}/${layer}/internal/*.h)
  foreach(file ${files})
    file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line ${lines})
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*" "\\1" included "${line}")
      get_filename_component(name ${included} NAME)
      if(NOT DEFINED "rank_of_${name}")
        continue()  # not a host header
      endif()
      if(${rank_of_${name}} GREATER ${index})
        file(RELATIVE_PATH shown ${HOST_DIR} ${file})
        message(SEND_ERROR
          "${shown} (layer ${layer}) includes ${included} from the higher layer ${layer_of_${name}}")
        math(EXPR violations "${violations} + 1")
      endif()
    endforeach()
  endforeach()
  math(EXPR index "${index} + 1")
endforeach()

if(violations GREATER 0)
  message(FATAL_ERROR "${violations} include(s) reach up a layer; layers from the bottom: ${all_layers}")
endif()
message(STATUS "host layers look only down: ${all_layers}")
