#include "os/shell/services.h"

#include <chrono>
#include <thread>

#include "os/process/process.h"
#include "os/shell/gtk_app.h"

namespace pv::shell {

namespace {
// xdg-open hands the file to the desktop and returns; one that hangs is not waited for longer than this.
constexpr std::chrono::seconds opener_patience{30};
}  // namespace

Status open_with_system(const std::string& url_or_path) {
  if (url_or_path.empty()) return Error("nothing to open");
  os::SpawnOptions options;
  options.argv = {"xdg-open", url_or_path};
  auto child = os::ChildProcess::spawn(std::move(options));
  if (!child) return std::move(child).error().context("failed to open " + url_or_path);
  // Reap it in the background so the caller never waits for the desktop.
  std::thread([child = std::make_shared<os::ChildProcess>(std::move(*child))] {
    auto done = child->wait_for(opener_patience);
    if (done && !*done) (void)child->kill();
  }).detach();
  return ok();
}

void pick_folder(App& app, const std::string& window_label, FolderPickerOptions options,
                 std::function<void(std::optional<std::string>)> done) {
  auto status = app.post([&app, window_label, options = std::move(options), done]() mutable {
    WindowState* parent = app.impl().find_window(window_label);
    GtkWidget* dialog = gtk_file_chooser_dialog_new(
        options.title.empty() ? "Select Folder" : options.title.c_str(),
        parent ? GTK_WINDOW(parent->window) : nullptr, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, "_Cancel",
        GTK_RESPONSE_CANCEL, "_Select", GTK_RESPONSE_ACCEPT, nullptr);
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    if (options.default_path) {
      gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog), options.default_path->c_str());
    }
    auto* callback = new std::function<void(std::optional<std::string>)>(std::move(done));
    g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkDialog* d, gint response, gpointer data) {
                       auto* cb = static_cast<std::function<void(std::optional<std::string>)>*>(data);
                       std::optional<std::string> chosen;
                       if (response == GTK_RESPONSE_ACCEPT) {
                         char* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(d));
                         if (name) chosen = name;
                         g_free(name);
                       }
                       gtk_widget_destroy(GTK_WIDGET(d));
                       (*cb)(chosen);
                       delete cb;
                     }),
                     callback);
    gtk_widget_show(dialog);
  });
  if (!status) done(std::nullopt);
}

}  // namespace pv::shell
