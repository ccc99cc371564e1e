#include "webview/gtk/print.h"

#include <gtk/gtkunixprint.h>

namespace webview::gtk {

GtkWidget* new_print_dialog(GtkWindow* parent, GtkPrintSettings* kept) {
  GtkWidget* dialog = gtk_print_unix_dialog_new(nullptr, parent);
  auto* print = GTK_PRINT_UNIX_DIALOG(dialog);
  // What the engine's own print dialog offers: it lays the pages out itself.
  gtk_print_unix_dialog_set_manual_capabilities(
      print,
      static_cast<GtkPrintCapabilities>(
          GTK_PRINT_CAPABILITY_NUMBER_UP | GTK_PRINT_CAPABILITY_NUMBER_UP_LAYOUT |
          GTK_PRINT_CAPABILITY_PAGE_SET | GTK_PRINT_CAPABILITY_REVERSE |
          GTK_PRINT_CAPABILITY_COPIES | GTK_PRINT_CAPABILITY_COLLATE | GTK_PRINT_CAPABILITY_SCALE));
  // Never none: GTK's dialog expects settings to fill in.
  GObjectPtr<GtkPrintSettings> settings =
      kept ? adopt(gtk_print_settings_copy(kept)) : adopt(gtk_print_settings_new());
  gtk_print_unix_dialog_set_settings(print, settings.get());
  gtk_print_unix_dialog_set_embed_page_setup(print, TRUE);
  return dialog;
}

GObjectPtr<GtkPrintSettings> print_as_chosen(WebKitWebView* view, GtkWidget* dialog) {
  auto* print = GTK_PRINT_UNIX_DIALOG(dialog);
  GObjectPtr<GtkPrintSettings> settings = adopt(gtk_print_unix_dialog_get_settings(print));
  WebKitPrintOperation* operation = webkit_print_operation_new(view);
  webkit_print_operation_set_print_settings(operation, settings.get());
  if (GtkPageSetup* page_setup = gtk_print_unix_dialog_get_page_setup(print))
    webkit_print_operation_set_page_setup(operation, page_setup);
  // The operation holds itself until the engine is done with the pages.
  g_signal_connect(operation, "finished", G_CALLBACK(g_object_unref), nullptr);
  webkit_print_operation_print(operation);
  return settings;
}

}  // namespace webview::gtk
