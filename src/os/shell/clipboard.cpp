#include "os/shell/clipboard.h"

#include <gtk/gtk.h>

#include "os/shell/app.h"

namespace pv::shell {

namespace {

struct ClipboardFiles {
  std::string uri_list;      // RFC 2483: one URI per line, each ended by CR LF
  std::string gnome_copied;  // "copy", then one URI per line
};

enum Target : guint { uri_list_target = 0, gnome_copied_target = 1 };

void provide(GtkClipboard*, GtkSelectionData* selection, guint info, gpointer data) {
  const auto* files = static_cast<const ClipboardFiles*>(data);
  const std::string& bytes = info == gnome_copied_target ? files->gnome_copied : files->uri_list;
  gtk_selection_data_set(selection, gtk_selection_data_get_target(selection), 8,
                         reinterpret_cast<const guchar*>(bytes.data()), static_cast<gint>(bytes.size()));
}

void release(GtkClipboard*, gpointer data) { delete static_cast<ClipboardFiles*>(data); }

}  // namespace

void copy_files_to_clipboard(App& app, std::vector<std::string> uris, std::function<void(Status)> done) {
  Status posted = app.post([uris = std::move(uris), done] {
    auto* files = new ClipboardFiles;
    files->gnome_copied = "copy";
    for (const auto& uri : uris) {
      files->uri_list += uri + "\r\n";
      files->gnome_copied += "\n" + uri;
    }
    static GtkTargetEntry targets[] = {
        {const_cast<gchar*>("text/uri-list"), 0, uri_list_target},
        {const_cast<gchar*>("x-special/gnome-copied-files"), 0, gnome_copied_target},
    };
    GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    if (!gtk_clipboard_set_with_data(clipboard, targets, G_N_ELEMENTS(targets), provide, release, files)) {
      delete files;
      done(Error("the clipboard could not be taken"));
      return;
    }
    // A clipboard manager may keep a copy after the program ends.
    gtk_clipboard_set_can_store(clipboard, targets, G_N_ELEMENTS(targets));
    done(ok());
  });
  if (!posted) done(posted);
}

}  // namespace pv::shell
