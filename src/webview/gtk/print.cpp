#include "webview/gtk/print.h"

namespace webview::gtk {

void print_page(WebKitWebView* view, GtkWindow* parent, GObjectPtr<GtkPrintSettings>& kept) {
  // Held for the dialog's whole loop, whatever happens to the window.
  GObjectPtr<WebKitWebView> held_view = retain(view);
  GObjectPtr<GtkWindow> held_parent = retain(parent);
  GObjectPtr<WebKitPrintOperation> operation = adopt(webkit_print_operation_new(view));
  if (kept) webkit_print_operation_set_print_settings(operation.get(), kept.get());
  // The operation lives on by itself until the pages are printed.
  const WebKitPrintOperationResponse response =
      webkit_print_operation_run_dialog(operation.get(), parent);
  if (response == WEBKIT_PRINT_OPERATION_RESPONSE_PRINT) {
    kept = retain(webkit_print_operation_get_print_settings(operation.get()));
  }
}

}  // namespace webview::gtk
