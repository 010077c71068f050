# Pieces both capture back ends share: the latest-frame slot, the encoder ticker with its pointer samples,
# the cursor shape and the monitor of a capture target.
find_package(spdlog REQUIRED)
pv_library(pv_pal_capture_pieces
  SOURCES encoder_ticker.cpp cursor_shape.cpp monitor_lookup.cpp
  DEPS pv_common pv_os_display pv_os_input pv_pal_displays pv_pal_input pv_recorder_pause
  PRIVATE_DEPS spdlog::spdlog)
pv_test(pal_capture_pieces_test SOURCES encoder_ticker_test.cpp monitor_lookup_test.cpp DEPS pv_pal_capture_pieces)
