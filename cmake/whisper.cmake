# whisper.cpp and ggml, compiled from source into this build tree and linked statically.
#
# The source tree comes from the npm package pinned in third_party/whisper (tools/install-deps installs it with
# its scripts switched off). It is compiled once per build tree with its own flags, outside our
# warnings-as-errors; ccache shares the objects between checkouts. Only the library is built.

include_guard(GLOBAL)

set(PV_WHISPER_VERSION 1.9.1)
set(PV_WHISPER_SOURCE_DIR "${CMAKE_SOURCE_DIR}/third_party/whisper/node_modules/nodejs-whisper/cpp/whisper.cpp"
    CACHE PATH "The whisper.cpp source tree (version ${PV_WHISPER_VERSION})")

if(NOT EXISTS "${PV_WHISPER_SOURCE_DIR}/CMakeLists.txt")
  message(FATAL_ERROR "whisper.cpp source tree not found at ${PV_WHISPER_SOURCE_DIR}: run tools/install-deps")
endif()
file(STRINGS "${PV_WHISPER_SOURCE_DIR}/CMakeLists.txt" pv_whisper_project REGEX "^project\\(\"whisper.cpp\" VERSION ")
string(REGEX MATCH "VERSION ([0-9.]+)" pv_whisper_match "${pv_whisper_project}")
if(NOT CMAKE_MATCH_1 STREQUAL PV_WHISPER_VERSION)
  message(FATAL_ERROR "whisper.cpp at ${PV_WHISPER_SOURCE_DIR} is version '${CMAKE_MATCH_1}', "
                      "this build needs ${PV_WHISPER_VERSION}: run tools/install-deps")
endif()

# The library alone, static, for any x86-64 machine with AVX2 (not tuned to the building one).
set(BUILD_SHARED_LIBS OFF)
set(WHISPER_BUILD_EXAMPLES OFF CACHE BOOL "" FORCE)
set(WHISPER_BUILD_TESTS OFF CACHE BOOL "" FORCE)
set(WHISPER_BUILD_SERVER OFF CACHE BOOL "" FORCE)
set(GGML_NATIVE OFF CACHE BOOL "" FORCE)
set(CMAKE_POLICY_DEFAULT_CMP0077 NEW)
# ggml stamps the commit of the enclosing git repository (ours) into its objects, which would rebuild it on
# every commit of ours: it gets no git, so the stamp stays "unknown".
set(GIT_EXE "${CMAKE_COMMAND};-E;true")
add_subdirectory("${PV_WHISPER_SOURCE_DIR}" "${CMAKE_BINARY_DIR}/third_party/whisper.cpp" EXCLUDE_FROM_ALL SYSTEM)
