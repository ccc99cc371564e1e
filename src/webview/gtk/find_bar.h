// The search bar of a page window: the words of the page found, counted and
// stepped through by the engine's find controller.
#pragma once

#include <string>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "webview/gtk/gobject_ptr.h"

namespace webview::gtk {

class FindBar {
 public:
  explicit FindBar(WebKitWebView* view);
  ~FindBar();
  FindBar(const FindBar&) = delete;
  FindBar& operator=(const FindBar&) = delete;

  // The bar, to be packed above the view.
  GtkWidget* widget() const { return bar_.get(); }
  // Shows the bar with its entry focused and its text selected.
  void open();
  void close();

  // Each answer of the controller, or a new search text.
  void search(const std::string& text);
  void step(bool forward);
  void found(guint count);
  void not_found();
  void closed();

 private:
  void show_count();

  WebKitWebView* view_;  // owned by the window's widget tree, as the bar is
  GObjectPtr<WebKitFindController> controller_;
  GObjectPtr<GtkWidget> bar_;
  GObjectPtr<GtkWidget> entry_;
  GObjectPtr<GtkWidget> count_label_;
  guint count_ = 0;  // matches of the current text; G_MAXUINT beyond the limit
  guint index_ = 0;  // the one shown, from 1; 0 while none is
};

}  // namespace webview::gtk
