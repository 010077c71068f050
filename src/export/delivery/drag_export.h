#pragma once
// `drag_export_file`: an exported file dragged out of the calling window onto another program or the desktop.
// Files on a network file system are refused (the drop target would get a path it may not reach the same
// way); the copy command serves them.
//
// Threads: a runtime worker (never the main thread: it waits for the drag there to end).

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include "common/error.h"

namespace pv::shell {
class App;
}

namespace pv::export_delivery {

inline constexpr const char* network_drag_text = "Drag a local file, or use Copy file for a network location";

// Null once the drag has ended (a drop or a cancel), else the check's, the refusal's or the drag's text.
Status drag_export_file(shell::App& app, const std::string& window_label, const std::string& path);

// Whether the file lies on NFS, CIFS/SMB or a network FUSE mount.
bool is_network_location(const std::filesystem::path& path);

// The built-in drag image (PNG bytes).
std::span<const uint8_t> drag_icon_png();

}  // namespace pv::export_delivery
