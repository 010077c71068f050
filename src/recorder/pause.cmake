# The pause clock: shared by the capture threads, the audio capture and the events writer of a recording.
pv_library(pv_recorder_pause SOURCES pause.cpp)
pv_test(recorder_pause_test SOURCES pause_test.cpp DEPS pv_recorder_pause)
