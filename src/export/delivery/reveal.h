#pragma once
// `open_folder`: shows an exported file selected in the desktop's file manager, or opens a folder. The file is
// never handed to the opener itself (that would play it); without a file manager on the session bus the file's
// folder is opened instead. The answer comes once the file manager or the opener has said how it went, so a
// desktop where nothing shows the folder is reported and the page can offer the path instead.
//
// Threads: any thread; it never waits for the bus or the desktop itself. done runs on the caller's thread for a
// missing path, else on a thread of the request.

#include <functional>
#include <string>

#include "common/error.h"

namespace pv::export_delivery {

// Fails with "Export path does not exist: {path}" (code file_missing) or "Failed to reveal export in Explorer:
// {system text}" (code opener_failed).
void open_folder(const std::string& path, std::function<void(Status)> done);

}  // namespace pv::export_delivery
