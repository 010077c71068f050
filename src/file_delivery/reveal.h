#pragma once
// `open_folder`: shows an exported file selected in the desktop's file manager, or opens a folder. The file is
// never handed to the opener itself (that would play it); without a file manager on the session bus the file's
// folder is opened instead.
//
// Threads: any thread (it runs inline on the UI thread); it never waits for the bus or the desktop.

#include <string>

#include "common/error.h"

namespace pv::file_delivery {

// Fails with "Export path does not exist: {path}" or "Failed to reveal export in Explorer: {system text}".
Status open_folder(const std::string& path);

}  // namespace pv::file_delivery
