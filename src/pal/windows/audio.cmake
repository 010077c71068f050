# Microphone and system-audio capture to WAV files, and the audio mux that finishes a recording's raw.mp4.
find_package(spdlog REQUIRED)
pv_library(pv_pal_audio
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/wav_writer.cpp ${CMAKE_CURRENT_LIST_DIR}/audio_capture.cpp
    ${CMAKE_CURRENT_LIST_DIR}/audio_mux.cpp
  DEPS pv_common pv_os_audio pv_recorder_pause
  PRIVATE_DEPS pv_ffmpeg pv_os_process pv_os_media pv_os_fs spdlog::spdlog Threads::Threads)
pv_test(pal_audio_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/audio_capture_test.cpp ${CMAKE_CURRENT_LIST_DIR}/audio_mux_test.cpp
  DEPS pv_pal_audio pv_os_fs pv_os_process spdlog::spdlog)
