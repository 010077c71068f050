// A page's alert() and confirm() as native modal message dialogs. WebKit would draw them inside the view,
// where a small window (the 260 x 96 recording controls) cuts them off; a dialog of its own, transient for
// the page's window and kept above it like that window, is always readable. Under automation WebKit keeps
// them, so a WebDriver session reads and answers them through its alert endpoints.
#include "os/shell/display_connection.h"
#include "os/shell/gtk_app.h"

namespace pv::shell {
namespace {

struct PendingDialog {
  WebKitScriptDialog* request;
  bool confirm;
};

void on_response(GtkDialog* dialog, gint response, gpointer data) {
  auto* pending = static_cast<PendingDialog*>(data);
  if (pending->confirm) webkit_script_dialog_confirm_set_confirmed(pending->request, response == GTK_RESPONSE_OK);
  webkit_script_dialog_close(pending->request);
  webkit_script_dialog_unref(pending->request);
  delete pending;
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

gboolean on_script_dialog(WebKitWebView* view, WebKitScriptDialog* request, gpointer data) {
  const WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(request);
  if (type != WEBKIT_SCRIPT_DIALOG_ALERT && type != WEBKIT_SCRIPT_DIALOG_CONFIRM) return FALSE;
  const bool confirm = type == WEBKIT_SCRIPT_DIALOG_CONFIRM;
  auto* impl = static_cast<App::Impl*>(data);
  GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(view));
  GtkWindow* parent = gtk_widget_is_toplevel(toplevel) ? GTK_WINDOW(toplevel) : nullptr;
  const auto flags = static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT);
  GtkWidget* dialog = gtk_message_dialog_new(parent, flags, confirm ? GTK_MESSAGE_QUESTION : GTK_MESSAGE_INFO,
                                             confirm ? GTK_BUTTONS_OK_CANCEL : GTK_BUTTONS_OK, "%s",
                                             webkit_script_dialog_get_message(request));
  gtk_window_set_title(GTK_WINDOW(dialog), impl->context.config.product_name.c_str());
  gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
  gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER_ON_PARENT);
  // The page waits for the answer; the main loop runs on meanwhile.
  auto* pending = new PendingDialog{webkit_script_dialog_ref(request), confirm};
  g_signal_connect(dialog, "response", G_CALLBACK(on_response), pending);
  gtk_widget_show(dialog);
  if (!display_connection_lost()) gtk_window_present(GTK_WINDOW(dialog));
  return TRUE;
}

}  // namespace

void connect_script_dialogs(App::Impl* impl, WebKitWebView* view) {
  if (impl->context.config.automation) return;
  g_signal_connect(view, "script-dialog", G_CALLBACK(on_script_dialog), impl);
}

}  // namespace pv::shell
