#pragma once
// The desktop's file manager over the session bus (org.freedesktop.FileManager1): show a file selected in its
// folder. The request runs on a thread of its own, so no caller ever waits for the bus or the file manager.
//
// Threads: any thread; `done` runs on the request's own thread.

#include <filesystem>
#include <functional>
#include <string>

#include "common/error.h"

namespace pv::shell {

// The file:// URI of an absolute path, percent-encoded (spaces, quotes and every non-ASCII byte).
std::string file_uri(const std::filesystem::path& absolute_path);

// Starts ShowItems([uri], "") and returns. done(true) once the file manager took it; done(false) when it did
// not (no session bus, no program owns the name, the call failed or timed out). Fails only when the request
// thread cannot start.
Status show_in_file_manager(const std::string& uri, std::function<void(bool shown)> done);

}  // namespace pv::shell
