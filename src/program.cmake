# The pennyvale program: the process entry on top of the assembled application (src/lib).
pv_program(pennyvale SOURCES ${CMAKE_SOURCE_DIR}/src/main.cpp DEPS pv_lib)
