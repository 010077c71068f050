# The GPU device and media start-up, the H.264 encoder with its warm-up, and the decoder.
find_package(spdlog REQUIRED)
pv_library(pv_pal_media
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/d3d11_device.cpp ${CMAKE_CURRENT_LIST_DIR}/mf_encoder.cpp
    ${CMAKE_CURRENT_LIST_DIR}/mf_decoder.cpp
  DEPS pv_common pv_os_gpu pv_os_media
  PRIVATE_DEPS pv_os_fs spdlog::spdlog)
pv_test(pal_media_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/media_test.cpp DEPS pv_pal_media pv_os_fs spdlog::spdlog)
