/*
 * Finds the visible message dialog whose transient parent is a given window's native window.
 */
#include "dialogs.h"

#include "webview/gtk/window_impl.h"

namespace webview::gtk::testing {

GtkWindow* message_dialog_over(webview::Window& window) {
  GtkWindow* parent = static_cast<WindowImpl&>(window).native_window();
  GtkWindow* found = nullptr;
  GList* toplevels = gtk_window_list_toplevels();
  for (GList* item = toplevels; item; item = item->next) {
    GtkWindow* candidate = GTK_WINDOW(item->data);
    // If several match, the last in the toplevel list wins.
    if (GTK_IS_MESSAGE_DIALOG(candidate) && gtk_window_get_transient_for(candidate) == parent &&
        gtk_widget_get_visible(GTK_WIDGET(candidate)))
      found = candidate;
  }
  // The list holds no references to its windows, so only the list itself is freed.
  g_list_free(toplevels);
  return found;
}

}  // namespace webview::gtk::testing
