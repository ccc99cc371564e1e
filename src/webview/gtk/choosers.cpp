/*
 * Builds the application's GTK dialogs for the engine's file and colour requests, each preset from
 * its request, then turns the dialog's response into an answer. The caller shows the dialog from
 * new_file_chooser or new_color_chooser. When the user responds, it passes the same request and
 * dialog to the matching answer function. That function either hands the choice to the engine or
 * cancels the request.
 */
#include "webview/gtk/choosers.h"

#include <string>
#include <vector>

#include "webview/gtk/gobject_ptr.h"

namespace webview::gtk {

GtkWidget* new_file_chooser(GtkWindow* parent, WebKitFileChooserRequest* request) {
  // The request's select-multiple flag picks both the title and the chooser's mode.
  const bool several = webkit_file_chooser_request_get_select_multiple(request);
  GtkWidget* dialog = gtk_file_chooser_dialog_new(
      several ? "Choisir des fichiers" : "Choisir un fichier", parent, GTK_FILE_CHOOSER_ACTION_OPEN,
      "_Annuler", GTK_RESPONSE_CANCEL, "_Ouvrir", GTK_RESPONSE_ACCEPT, nullptr);
  // The dialog is destroyed along with its parent window.
  gtk_window_set_destroy_with_parent(GTK_WINDOW(dialog), TRUE);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
  auto* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_select_multiple(chooser, several);
  // Local only, so chosen files normally have a path; files without one are still skipped when
  // answering.
  gtk_file_chooser_set_local_only(chooser, TRUE);
  // With no MIME filter in the request, every file is shown.
  if (GtkFileFilter* filter = webkit_file_chooser_request_get_mime_types_filter(request))
    gtk_file_chooser_set_filter(chooser, filter);
  // Only the first previously selected file is preset, even when several may be chosen.
  if (const gchar* const* selected = webkit_file_chooser_request_get_selected_files(request);
      selected && selected[0]) {
    // adopt takes ownership of the new GFile, so it is released once set_file has used it.
    GObjectPtr<GFile> file = adopt(g_file_new_for_path(selected[0]));
    gtk_file_chooser_set_file(chooser, file.get(), nullptr);
  }
  return dialog;
}

bool answer_file_chooser(WebKitFileChooserRequest* request, GtkWidget* dialog, int response) {
  std::vector<std::string> paths;
  // Cancel, closing the window and any response other than ACCEPT leave paths empty.
  if (response == GTK_RESPONSE_ACCEPT) {
    GSList* files = gtk_file_chooser_get_files(GTK_FILE_CHOOSER(dialog));
    for (GSList* item = files; item; item = item->next) {
      // GCharPtr frees the string from g_file_get_path; a file with no local path gives null and
      // is skipped.
      if (GCharPtr path{g_file_get_path(G_FILE(item->data))}) paths.emplace_back(path.get());
    }
    // The list and its GFile references are freed only after the paths have been copied into
    // strings.
    g_slist_free_full(files, g_object_unref);
  }
  // Accepting with no usable path is handled like a cancel, and false is returned.
  if (paths.empty()) {
    webkit_file_chooser_request_cancel(request);
    return false;
  }
  // The engine takes a null-terminated array of C strings; these point into paths, which outlives
  // the call.
  std::vector<const gchar*> list;
  for (const std::string& path : paths) list.push_back(path.c_str());
  list.push_back(nullptr);
  webkit_file_chooser_request_select_files(request, list.data());
  return true;
}

GtkWidget* new_color_chooser(GtkWindow* parent, WebKitColorChooserRequest* request) {
  GtkWidget* dialog = gtk_color_chooser_dialog_new("Choisir une couleur", parent);
  gtk_window_set_destroy_with_parent(GTK_WINDOW(dialog), TRUE);
  auto* chooser = GTK_COLOR_CHOOSER(dialog);
  // A page's colour field has no transparency.
  gtk_color_chooser_set_use_alpha(chooser, FALSE);
  // Zero-initialised so the dialog gets a defined value before the request's colour is copied in.
  GdkRGBA color{};
  webkit_color_chooser_request_get_rgba(request, &color);
  gtk_color_chooser_set_rgba(chooser, &color);
  return dialog;
}

bool answer_color_chooser(WebKitColorChooserRequest* request, GtkWidget* dialog, int response) {
  // The colour dialog's selection is tested against GTK_RESPONSE_OK, not the file chooser's
  // ACCEPT.
  if (response != GTK_RESPONSE_OK) {
    webkit_color_chooser_request_cancel(request);
    return false;
  }
  GdkRGBA color{};
  gtk_color_chooser_get_rgba(GTK_COLOR_CHOOSER(dialog), &color);
  webkit_color_chooser_request_set_rgba(request, &color);
  // Finishing after setting the colour hands it to the page.
  webkit_color_chooser_request_finish(request);
  return true;
}

}  // namespace webview::gtk
