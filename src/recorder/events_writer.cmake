# The events writer of a recording: bounded channels from the producers, and the thread that batches their
# items into events.db.
find_package(spdlog REQUIRED)
add_library(pv_recorder_event_channel INTERFACE)
target_include_directories(pv_recorder_event_channel INTERFACE ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(pv_recorder_event_channel INTERFACE Threads::Threads)

pv_library(pv_recorder_events_writer SOURCES events_writer.cpp
  DEPS pv_recorder_event_channel pv_recorder_pause pv_db PRIVATE_DEPS spdlog::spdlog)
pv_test(recorder_events_writer_test SOURCES events_writer_test.cpp event_channel_test.cpp
  DEPS pv_recorder_events_writer pv_os_fs spdlog::spdlog)
