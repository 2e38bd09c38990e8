# Unpacks Ruffle's npm tarball and puts what the browser loads (its scripts and
# WebAssembly) and its licences into DESTINATION, replacing what was there:
#   cmake -DTARBALL=ruffle.tgz -DSTAGING=dir -DDESTINATION=dir -P UnpackRuffle.cmake
file(REMOVE_RECURSE ${STAGING} ${DESTINATION})
file(ARCHIVE_EXTRACT INPUT ${TARBALL} DESTINATION ${STAGING})
file(GLOB files ${STAGING}/package/*.js ${STAGING}/package/*.wasm ${STAGING}/package/LICENSE*)
if(NOT EXISTS ${STAGING}/package/ruffle.js)
  message(FATAL_ERROR "${TARBALL} holds no package/ruffle.js")
endif()
file(COPY ${files} DESTINATION ${DESTINATION})
file(REMOVE_RECURSE ${STAGING})
# The files keep the tarball's old dates; the build goes by this one.
file(TOUCH ${DESTINATION}/ruffle.js)
