#pragma once
// A variable that a shared library reads once, in its own constructor as the process loads (libgomp's
// OMP_WAIT_POLICY), cannot be set by the program for itself: by main() the library has read it. When it is
// unset, this sets it and starts the program over in the same process (same id, same arguments); a variable
// the user set is kept. Nothing happens when the program cannot be started over.
//
// Threads: call first thing in main(), before any other thread exists.

namespace pv::os {

void restart_with_variable_unless_set(char** argv, const char* name, const char* value);

}  // namespace pv::os
