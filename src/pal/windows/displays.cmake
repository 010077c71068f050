# Displays, windows and the geometry of a capture target.
find_package(spdlog REQUIRED)
pv_library(pv_pal_displays SOURCES displays.cpp text_cleanup.cpp DEPS pv_common pv_os_display pv_records PRIVATE_DEPS spdlog::spdlog)
pv_test(pal_displays_test SOURCES displays_test.cpp DEPS pv_pal_displays)
