// The dialogs a page's engine asks for over its window: print, alert,
// confirm, prompt, the leave-page question, the sign-in, the file and colour
// choosers. None holds the application: each is a dialog of its own window
// but not modal, the menu and the other windows stay usable, and the
// application's keys (quit, close the window) act from the dialog as from
// the window. They come one at a time and at the pace of DialogPace, so a
// page that asks for them in a loop cannot keep the user answering.
#pragma once

#include <functional>
#include <optional>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "webview/gtk/dialog_pace.h"
#include "webview/gtk/gobject_ptr.h"

namespace webview::gtk {

class PageDialogs {
 public:
  // `print_settings` outlives this: the last print's choices, for the next.
  PageDialogs(GtkWindow* window, WebKitWebView* view, GObjectPtr<GtkPrintSettings>& print_settings);
  // Closes the dialog open, as close() does.
  ~PageDialogs();
  PageDialogs(const PageDialogs&) = delete;
  PageDialogs& operator=(const PageDialogs&) = delete;

  // The user's click or key on the page.
  void user_input();
  // The menu's « Imprimer… »: the dialog already open comes forward instead.
  void print_for_application();

  // The engine's requests; each returns what its signal handler returns.
  gboolean print_for_page();
  gboolean script_dialog(WebKitScriptDialog* request);
  gboolean file_chooser(WebKitFileChooserRequest* request);
  gboolean color_chooser(WebKitColorChooserRequest* request);
  // The engine shows its own sign-in dialog, in the page; it is held to the
  // same pace. True when the request was refused (cancelled) here.
  bool refuse_sign_in(WebKitAuthenticationRequest* request);

  // Whoever asks the page whether it may end (the window's close, a quit,
  // the update's restart): while `asking` holds, the page's leave-page
  // question is never held back by the pace, since the user's own close or
  // quit brought it, and the listener hears it shown and answered, or
  // withdrawn unanswered (the page went).
  struct LeaveListener {
    std::function<bool()> asking;
    std::function<void()> shown;
    std::function<void(bool leave)> answered;
    std::function<void()> withdrawn;
  };
  void listen_to_leaving(LeaveListener listener) { leave_ = std::move(listener); }

  // Whether the dialog open has the focus.
  bool active() const;
  // Whether a dialog the page's script waits in is open (see release_page).
  bool holding_page() const { return shown_ && shown_->holds_page; }
  // The page goes or changes: the open dialog closes unanswered (the
  // engine gets what a dismissal gives) and starts no pause.
  void close();
  // Closes, as close() does, a dialog of the page's script (alert, confirm,
  // prompt, a navigation's leave-page question): the page waits in it and
  // could answer nothing else meanwhile.
  void release_page();

 private:
  struct Shown {
    GtkWidget* dialog = nullptr;  // a toplevel: GTK's toplevel list owns it
    bool by_page = true;
    bool holds_page = false;  // the page's script waits for the answer
    // Hands the response to the engine; true for a yes.
    std::function<bool(GtkWidget* dialog, int response)> answer;
    // Tells the engine nobody will answer.
    std::function<void()> abandon;
  };

  bool admit_for_page();
  void show(Shown shown);
  void respond(int response);
  // Takes the dialog off the screen; the engine has its answer already.
  void dispose(GtkWidget* dialog);
  void watch_sign_in(WebKitAuthenticationRequest* request);

  GtkWindow* window_;
  WebKitWebView* view_;
  GObjectPtr<GtkPrintSettings>& print_settings_;
  DialogPace pace_;
  std::optional<Shown> shown_;
  LeaveListener leave_;
  // The last sign-in the engine was let show, watched for its dismissal.
  GObjectPtr<WebKitAuthenticationRequest> sign_in_;
};

}  // namespace webview::gtk
