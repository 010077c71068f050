#pragma once
// Dragging files out of a program window: a drag of `text/uri-list` with the copy action only (the file stays
// where it is) and a PNG image under the pointer, started while the user holds the button.
//
// Threads: any thread; the drag runs on the main thread, and `done` runs there once the drag has ended
// (dropped or cancelled: success) or could not start (the error text).

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "common/error.h"

namespace pv::shell {

class App;

void drag_files(App& app, const std::string& window_label, std::vector<std::string> uris,
                std::span<const uint8_t> icon_png, std::function<void(Status)> done);

}  // namespace pv::shell
