# The two capture back ends (the capture-item path and the desktop-duplication path with its ffmpeg pipe) and
# the video capture thread that chooses between them.
find_package(spdlog REQUIRED)
pv_library(pv_pal_capture_backends
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/capture_sizes.cpp ${CMAKE_CURRENT_LIST_DIR}/capture_backend_common.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ffmpeg_video_pipe.cpp ${CMAKE_CURRENT_LIST_DIR}/wgc_capture.cpp
    ${CMAKE_CURRENT_LIST_DIR}/dxgi_capture.cpp ${CMAKE_CURRENT_LIST_DIR}/video_capture_thread.cpp
  DEPS pv_common pv_os_capture pv_os_gpu pv_os_process pv_pal_capture_pieces pv_pal_media pv_pal_audio
    pv_recorder_pause
  PRIVATE_DEPS pv_ffmpeg pv_os_display pv_os_input pv_pal_displays spdlog::spdlog Threads::Threads)
pv_test(pal_capture_backends_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/capture_sizes_test.cpp ${CMAKE_CURRENT_LIST_DIR}/ffmpeg_video_pipe_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/capture_pools_test.cpp
  DEPS pv_pal_capture_backends spdlog::spdlog)
