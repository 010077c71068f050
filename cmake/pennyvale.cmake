# Shared build rules: warnings as errors everywhere, one static library per subsystem, tests beside the code.

set(PV_WARNINGS -Wall -Wextra -Wpedantic -Werror -Wshadow=local -Wnon-virtual-dtor -Wno-missing-field-initializers)

# The sanitizer build also checks what the sanitizers cannot see: an index past a container's size but within
# its capacity (libstdc++'s assertions) and a floating-point value too large for the integer it is cast to.
set(PV_SANITIZERS address,undefined,float-cast-overflow)

function(pv_apply_flags target)
  target_compile_options(${target} PRIVATE ${PV_WARNINGS})
  if(PV_SANITIZE)
    target_compile_options(${target} PRIVATE -fsanitize=${PV_SANITIZERS} -fno-omit-frame-pointer)
    target_compile_definitions(${target} PRIVATE _GLIBCXX_ASSERTIONS)
    target_link_options(${target} PRIVATE -fsanitize=${PV_SANITIZERS})
  endif()
endfunction()

# pv_library(NAME SOURCES ... [DEPS ...] [PRIVATE_DEPS ...])
# A static library whose public include root is src/, so code includes "json/parser.h", "os/fs/fs.h".
function(pv_library name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;DEPS;PRIVATE_DEPS")
  add_library(${name} STATIC ${arg_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${arg_DEPS} PRIVATE ${arg_PRIVATE_DEPS})
  if(PV_SANITIZE)
    target_link_options(${name} INTERFACE -fsanitize=${PV_SANITIZERS})
  endif()
  pv_apply_flags(${name})
endfunction()

# pv_program(NAME SOURCES ... [DEPS ...]): a program in build/bin.
function(pv_program name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;DEPS")
  add_executable(${name} ${arg_SOURCES})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(${name} PRIVATE ${arg_DEPS})
  pv_apply_flags(${name})
endfunction()

# pv_test(NAME SOURCES ... [DEPS ...] [SERVICES] [REAL_TIME] [LABELS ...] [TIMEOUT s])
# A GoogleTest program registered with ctest. SERVICES runs it with the test services (Xvfb, openbox,
# xcompmgr, PulseAudio) of this build tree, started once by a ctest fixture and stopped after the last test.
# REAL_TIME: the test records and encodes in real time and checks frame counts and lengths; such tests run one
# at a time, as two of them side by side (each wanting several cores) starve each other's encoders.
function(pv_test name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "SERVICES;REAL_TIME" "TIMEOUT" "SOURCES;DEPS;LABELS")
  add_executable(${name} ${arg_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${arg_DEPS} GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
  pv_apply_flags(${name})
  target_compile_definitions(${name} PRIVATE
    PV_SOURCE_DIR="${CMAKE_SOURCE_DIR}" PV_BINARY_DIR="${CMAKE_BINARY_DIR}")
  if(arg_SERVICES)
    add_test(NAME ${name} COMMAND ${CMAKE_SOURCE_DIR}/tools/test-services exec ${PV_SERVICES_DIR} -- $<TARGET_FILE:${name}>)
    set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED test_services)
  else()
    add_test(NAME ${name} COMMAND ${name})
  endif()
  if(arg_REAL_TIME)
    set_tests_properties(${name} PROPERTIES RESOURCE_LOCK real_time_recording)
  endif()
  if(arg_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${arg_LABELS}")
  endif()
  if(arg_TIMEOUT)
    set_tests_properties(${name} PROPERTIES TIMEOUT ${arg_TIMEOUT})
  else()
    set_tests_properties(${name} PROPERTIES TIMEOUT 300)
  endif()
endfunction()

set(PV_SERVICES_DIR ${CMAKE_BINARY_DIR}/test-services)
