#include "os/shell/services.h"

#include <chrono>
#include <memory>
#include <thread>

#include "os/process/process.h"
#include "os/shell/gtk_app.h"

namespace pv::shell {

namespace {
// xdg-open hands the file to the desktop and returns; one that hangs is not waited for longer than this.
constexpr std::chrono::seconds opener_patience{30};
// An opener that finds no program for the path ends within a fraction of a second; one still running after
// this long is waiting on the program it started (xdg-open without a desktop waits on the browser).
constexpr std::chrono::seconds opener_answer_time{3};

Result<os::ChildProcess> spawn_opener(const std::string& url_or_path) {
  if (url_or_path.empty()) return Error("nothing to open");
  os::SpawnOptions options;
  options.argv = {"xdg-open", url_or_path};
  auto child = os::ChildProcess::spawn(std::move(options));
  if (!child) return std::move(child).error().context("failed to open " + url_or_path);
  return child;
}
}  // namespace

Status open_with_system(const std::string& url_or_path) {
  auto child = spawn_opener(url_or_path);
  if (!child) return std::move(child).error();
  // Reap it in the background so the caller never waits for the desktop.
  std::thread([child = std::make_shared<os::ChildProcess>(std::move(*child))] {
    auto done = child->wait_for(opener_patience);
    if (done && !*done) (void)child->kill();
  }).detach();
  return ok();
}

void open_with_system_reported(const std::string& url_or_path, std::function<void(Status)> done) {
  auto child = spawn_opener(url_or_path);
  if (!child) return done(std::move(child).error());
  std::thread([child = std::make_shared<os::ChildProcess>(std::move(*child)), url_or_path, done = std::move(done)] {
    auto ended = child->wait_for(opener_answer_time);
    if (!ended) {
      (void)child->kill();
      return done(std::move(ended).error().context("failed to open " + url_or_path));
    }
    if (!*ended) {
      done(ok());
      auto later = child->wait_for(opener_patience - opener_answer_time);
      if (later && !*later) (void)child->kill();
      return;
    }
    if ((*ended)->success()) return done(ok());
    done(Error("failed to open " + url_or_path + ": xdg-open ended with " + (*ended)->to_string()));
  }).detach();
}

void pick_folder(App& app, const std::string& window_label, FolderPickerOptions options,
                 std::function<void(std::optional<std::string>)> done) {
  auto status = app.post([&app, window_label, options = std::move(options), done]() mutable {
    WindowState* parent = app.impl().find_window(window_label);
    GtkWidget* dialog = gtk_file_chooser_dialog_new(
        options.title.empty() ? "Select Folder" : options.title.c_str(), parent ? GTK_WINDOW(parent->window) : nullptr,
        GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, "_Cancel", GTK_RESPONSE_CANCEL, "_Select", GTK_RESPONSE_ACCEPT, nullptr);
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
