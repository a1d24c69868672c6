# Writes the site's service worker: SW_SOURCE with, above it, the site's
# version and every file's SHA-256, so that each build is a new worker and
# the worker caches exactly the files it was built with.
#   cmake -DSITE=<site folder> -DSW_SOURCE=<sw.js> -P cmake/siteversion.cmake
file(GLOB_RECURSE files RELATIVE ${SITE} ${SITE}/*)
# hall.json is answered by a hall that serves the site (true) and differs from
# the site's own copy (false): it is asked of the network, never cached.
list(REMOVE_ITEM files sw.js hall.json)
list(SORT files)
set(listing "")
set(entries "")
foreach(f IN LISTS files)
  file(SHA256 ${SITE}/${f} hash)
  string(APPEND listing "${f} ${hash}\n")
  string(APPEND entries "    '${f}': '${hash}',\n")
endforeach()
string(SHA256 whole "${listing}")
string(SUBSTRING ${whole} 0 16 version)
file(READ ${SW_SOURCE} body)
file(WRITE ${SITE}/sw.js
  "// Written by the build (cmake/siteversion.cmake).\n"
  "const BUILD = {\n  version: '${version}',\n  files: {\n${entries}  },\n};\n\n${body}")
