/*
 * When timeline marks are on, records a mark when the view is created and connects two handlers
 * that mark the window's first showing and its page-load steps. Each connection gets its own heap
 * copy of the label, which GLib hands to free_label when that handler is disconnected or its
 * object goes away.
 */
#include "webview/gtk/timeline_marks.h"

#include <memory>

#include "timeline/timeline.h"

namespace webview::gtk {
namespace {

void free_label(gpointer data, GClosure*) {
  // The unique_ptr deletes the copy made by label_copy.
  std::unique_ptr<std::string>(static_cast<std::string*>(data)).reset();
}

gpointer label_copy(const std::string& label) {
  // The copy is released to GLib, which owns it until free_label runs.
  return std::make_unique<std::string>(label).release();
}

}  // namespace

void mark_window_events(GtkWidget* window, WebKitWebView* view, const std::string& label) {
  if (!timeline::enabled()) return;
  timeline::mark("view-created " + label);
  g_signal_connect_data(window, "map-event",
                        G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer data) -> gboolean {
                          timeline::mark("window-shown " + *static_cast<std::string*>(data));
                          // FALSE lets other map-event handlers run.
                          return FALSE;
                        }),
                        label_copy(label), free_label, static_cast<GConnectFlags>(0));
  g_signal_connect_data(view, "load-changed",
                        G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                          const auto& name = *static_cast<std::string*>(data);
                          switch (event) {
                            case WEBKIT_LOAD_STARTED:
                              timeline::mark("load-started " + name);
                              break;
                            case WEBKIT_LOAD_COMMITTED:
                              timeline::mark("load-committed " + name);
                              break;
                            case WEBKIT_LOAD_FINISHED:
                              timeline::mark("load-finished " + name);
                              break;
                            // Other load events, such as a redirect, leave no mark.
                            default:
                              break;
                          }
                        }),
                        label_copy(label), free_label, static_cast<GConnectFlags>(0));
}

}  // namespace webview::gtk
