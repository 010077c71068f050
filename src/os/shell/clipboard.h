#pragma once
// Files on the desktop's clipboard: the program takes the CLIPBOARD selection and offers the files as
// `text/uri-list` and `x-special/gnome-copied-files` ("copy" and the URIs), the forms file managers paste.
// The program keeps serving the selection until another program takes it. Paths travel as data only.
//
// Threads: any thread; the selection is taken on the main thread and `done` runs there.

#include <functional>
#include <string>
#include <vector>

#include "common/error.h"

namespace pv::shell {

class App;

void copy_files_to_clipboard(App& app, std::vector<std::string> uris, std::function<void(Status)> done);

}  // namespace pv::shell
