# Copies the page's files and the parts of three.js it imports into OUT (cmake -P).
file(REMOVE_RECURSE ${OUT})
file(GLOB styles ${SOURCE}/*.css)
file(COPY ${SOURCE}/index.html ${styles} DESTINATION ${OUT})
file(GLOB scripts ${SOURCE}/app/*.js)
file(COPY ${scripts} DESTINATION ${OUT}/app)
file(GLOB build ${THREE}/build/three.module.js ${THREE}/build/three.core.js)
file(COPY ${build} ${THREE}/LICENSE DESTINATION ${OUT}/vendor/three/build)
foreach(addon loaders/GLTFLoader.js controls/OrbitControls.js utils/BufferGeometryUtils.js
              utils/SkeletonUtils.js)
  get_filename_component(folder ${addon} DIRECTORY)
  file(COPY ${THREE}/examples/jsm/${addon} DESTINATION ${OUT}/vendor/three/examples/jsm/${folder})
endforeach()
