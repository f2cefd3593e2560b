# Installs the build tree into a fresh prefix and runs the installed 'vorhost serve' on the
# sample bracket: the page, three.js and the model come from the prefix, with no build tree and
# no npm behind it.
# Usage: cmake -DBUILD_DIR=... -DMODEL=... -DWORK_DIR=... -P ServeFromInstall.cmake
include(${CMAKE_CURRENT_LIST_DIR}/InstallSteps.cmake)
vor_fresh_install()
foreach(f share/vorhost/page/index.html share/vorhost/page/app/main.js
          share/vorhost/page/vendor/three/build/three.module.js
          share/vorhost/page/vendor/three/examples/jsm/loaders/GLTFLoader.js)
  if(NOT EXISTS ${prefix}/${f})
    message(FATAL_ERROR "the install lacks ${f}")
  endif()
endforeach()

set(log ${WORK_DIR}/serve.log)
vor_start_serve("'${prefix}/bin/vorhost' serve --port 0 '${MODEL}'" ${log})

set(failure "")
foreach(item "index.html|<title>vorhost" "vendor/three/build/three.module.js|REVISION"
             "api/state|\"name\":\"bracket\"")
  string(REPLACE "|" ";" parts "${item}")
  list(GET parts 0 path)
  list(GET parts 1 expected)
  file(DOWNLOAD ${address}${path} ${WORK_DIR}/got STATUS status)
  list(GET status 0 code)
  file(READ ${WORK_DIR}/got got)
  if(NOT code EQUAL 0 OR NOT got MATCHES "${expected}")
    set(failure "${failure}\n  ${path}: ${status}")
  endif()
endforeach()
file(DOWNLOAD ${address}api/model/bracket.glb ${WORK_DIR}/model.glb STATUS status)
file(READ ${WORK_DIR}/model.glb magic LIMIT 4 HEX)
if(NOT magic STREQUAL "676c5446")  # "glTF"
  set(failure "${failure}\n  api/model/bracket.glb: ${status}, not binary glTF")
endif()

# Ctrl-C ends it cleanly, with the leak check.
vor_stop_serve()
file(READ ${log} text)
if(NOT text MATCHES "vorhost serve: stopped" OR text MATCHES "still alive")
  set(failure "${failure}\n  it did not stop cleanly: ${text}")
endif()
if(failure)
  message(FATAL_ERROR "the installed vorhost serve failed:${failure}")
endif()
message(STATUS "the installed vorhost serve served the page and the model from ${prefix}")
