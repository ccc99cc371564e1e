/*
 * Builds the application's GTK dialog for an engine script-dialog request and then hands the
 * user's response back to the engine. new_script_dialog chooses the message, the title and the
 * buttons from the request's type; for a prompt it also attaches the entry to the dialog under
 * kEntryKey, which answer_script_dialog reads back. The same dialog must therefore be passed to
 * both calls, with the caller showing it in between.
 */
#include "webview/gtk/script_dialog.h"

#include <string>

#include "webview/gtk/gobject_ptr.h"

namespace webview::gtk {
namespace {

// A page's text is shown up to this many characters.
constexpr glong kLongestMessage = 2000;

// Key of the prompt's entry on the dialog; the dialog holds only a plain pointer, and the entry is
// owned by the message area.
constexpr const char* kEntryKey = "zeva-prompt-entry";

// Counts characters, not bytes: a message of 2500 characters becomes its first 2000 plus an
// ellipsis. Null or invalid UTF-8 gives an empty message.
std::string shortened(const char* message) {
  if (!message) return {};
  if (!g_utf8_validate(message, -1, nullptr)) return {};
  if (g_utf8_strlen(message, -1) <= kLongestMessage) return message;
  GCharPtr cut(g_utf8_substring(message, 0, kLongestMessage));
  return std::string(cut.get()) + "…";
}

}  // namespace

GtkWidget* new_script_dialog(GtkWindow* parent, WebKitScriptDialog* request,
                             std::string_view site) {
  const WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(request);
  const bool leaving = type == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM;
  // The engine's own text stands in for the page's on leaving: a page may
  // no longer word that question itself.
  const std::string message = leaving ? std::string("Quitter cette page ?")
                                      : shortened(webkit_script_dialog_get_message(request));
  // The text goes through "%s", so a '%' in the page's text is never read as a format directive.
  GtkWidget* dialog = gtk_message_dialog_new(parent, GTK_DIALOG_DESTROY_WITH_PARENT,
                                             leaving ? GTK_MESSAGE_QUESTION : GTK_MESSAGE_OTHER,
                                             GTK_BUTTONS_NONE, "%s", message.c_str());
  // An empty site gives the generic title.
  const std::string title =
      site.empty() ? std::string("Message de la page") : "Message de " + std::string(site);
  gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
  auto* buttons = GTK_DIALOG(dialog);
  switch (type) {
    case WEBKIT_SCRIPT_DIALOG_ALERT:
      gtk_dialog_add_button(buttons, "_OK", GTK_RESPONSE_OK);
      break;
    case WEBKIT_SCRIPT_DIALOG_CONFIRM:
      gtk_dialog_add_button(buttons, "_Annuler", GTK_RESPONSE_CANCEL);
      gtk_dialog_add_button(buttons, "_OK", GTK_RESPONSE_OK);
      break;
    case WEBKIT_SCRIPT_DIALOG_PROMPT: {
      gtk_dialog_add_button(buttons, "_Annuler", GTK_RESPONSE_CANCEL);
      gtk_dialog_add_button(buttons, "_OK", GTK_RESPONSE_OK);
      GtkWidget* entry = gtk_entry_new();
      const char* text = webkit_script_dialog_prompt_get_default_text(request);
      gtk_entry_set_text(GTK_ENTRY(entry), text ? text : "");
      gtk_entry_set_activates_default(GTK_ENTRY(entry), TRUE);
      // Packed at the end of the message area, below the message text.
      gtk_box_pack_end(GTK_BOX(gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(dialog))),
                       entry, FALSE, FALSE, 0);
      g_object_set_data(G_OBJECT(dialog), kEntryKey, entry);
      break;
    }
    case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM:
      gtk_message_dialog_format_secondary_text(
          GTK_MESSAGE_DIALOG(dialog), "Ce que vous avez saisi pourrait ne pas être enregistré.");
      gtk_dialog_add_button(buttons, "_Rester sur la page", GTK_RESPONSE_CANCEL);
      gtk_dialog_add_button(buttons, "_Quitter la page", GTK_RESPONSE_OK);
      break;
  }
  // Together with the entry's activates-default, Enter in the prompt answers OK.
  gtk_dialog_set_default_response(buttons, GTK_RESPONSE_OK);
  // Only the message area is shown here, so that the prompt's entry appears; the dialog itself is
  // left for the caller to show.
  gtk_widget_show_all(gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(dialog)));
  return dialog;
}

bool answer_script_dialog(WebKitScriptDialog* request, GtkWidget* dialog, int response) {
  // Any response other than OK, closing the dialog included, is a no.
  const bool yes = response == GTK_RESPONSE_OK;
  switch (webkit_script_dialog_get_dialog_type(request)) {
    case WEBKIT_SCRIPT_DIALOG_ALERT:
      // An alert is closed whatever the response and always reports false.
      webkit_script_dialog_close(request);
      return false;
    case WEBKIT_SCRIPT_DIALOG_CONFIRM:
    case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM:
      webkit_script_dialog_confirm_set_confirmed(request, yes);
      break;
    case WEBKIT_SCRIPT_DIALOG_PROMPT:
      // Without a text the page's prompt() gives null: cancelled.
      if (yes) {
        auto* entry = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(dialog), kEntryKey));
        // A missing entry gives the page an empty text.
        webkit_script_dialog_prompt_set_text(request,
                                             entry ? gtk_entry_get_text(GTK_ENTRY(entry)) : "");
      }
      break;
  }
  // Closing comes after the answer is set, so the engine reads it when the page's script goes on.
  webkit_script_dialog_close(request);
  return yes;
}

}  // namespace webview::gtk
