#pragma once
// Desktop services of the shell: the opener (URLs and files in the user's programs) and the folder picker.

#include <functional>
#include <optional>
#include <string>

#include "common/error.h"

namespace pv::shell {

class App;

// Opens a URL or a file or folder path with the system's default handler (xdg-open), without waiting for it.
// Any thread.
Status open_with_system(const std::string& url_or_path);

// Opens as open_with_system does and says how it went: done(ok) once xdg-open has handed it on (it ended
// well, or it still runs after a moment, which is the program it started showing it); done(error) when it
// could not start or ended in failure (no program for it). Any thread; done runs on a thread of its own.
void open_with_system_reported(const std::string& url_or_path, std::function<void(Status)> done);

struct FolderPickerOptions {
  std::string title;
  std::optional<std::string> default_path;
};

// Shows the native folder picker over the window with that label and calls done with the chosen folder, or
// nullopt when the user cancels. Any thread; done runs on the main thread.
void pick_folder(App& app, const std::string& window_label, FolderPickerOptions options,
                 std::function<void(std::optional<std::string>)> done);

}  // namespace pv::shell
