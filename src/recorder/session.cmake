# Recording sessions: the recorder state, session start and stop, the start/pause/status/stop commands above the
# shell, and the camera sidecar. The threads behind a session come in through StreamStarters.
find_package(spdlog REQUIRED)
pv_library(pv_recorder_session
  SOURCES capture_geometry.cpp recording_session.cpp recorder_commands.cpp camera_recording.cpp
  DEPS pv_common pv_records pv_db pv_projects pv_os_fs pv_recorder_pause pv_recorder_events_writer
    pv_pal_displays pv_pal_input Threads::Threads
  PRIVATE_DEPS spdlog::spdlog pv_json)
pv_test(recorder_session_test
  SOURCES capture_geometry_test.cpp recorder_commands_test.cpp camera_recording_test.cpp
  DEPS pv_recorder_session pv_os_fs spdlog::spdlog)
