#pragma once
// `copy_export_file`: an exported file put on the clipboard as a file, to be pasted in a file manager.
//
// Threads: a runtime worker (never the main thread: it waits for the main thread to take the clipboard).

#include <string>

#include "common/error.h"

namespace pv::shell {
class App;
}

namespace pv::export_delivery {

// The check_export_file texts, or the clipboard's own failure.
Status copy_export_file(shell::App& app, const std::string& path);

}  // namespace pv::export_delivery
