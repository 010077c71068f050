# Input polling: the key map, the poller's rules and its thread.
pv_library(pv_pal_input SOURCES key_map.cpp input_poller.cpp input_stream.cpp DEPS pv_common pv_os_input pv_records Threads::Threads)
pv_test(pal_input_test SOURCES input_poller_test.cpp DEPS pv_pal_input)
