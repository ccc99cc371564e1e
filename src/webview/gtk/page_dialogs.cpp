/*
 * Shows, over one window, the dialogs a page or the application asks for: print, script dialogs,
 * file and colour choosers, and sign-in. They are non-modal, and at most one is open at a time. A
 * DialogPace decides whether a page's request is admitted; a refused one is answered at once as
 * dismissed or cancelled, and the open dialog is brought forward. Each shown dialog sits in shown_
 * with two closures, answer and abandon. At most one of them runs, through respond, close or the
 * dialog's destroy; each path clears shown_ and tells pace_ the dialog is released.
 */
#include "webview/gtk/page_dialogs.h"

#include <memory>
#include <string>
#include <utility>

#include "url/url.h"
#include "webview/gtk/choosers.h"
#include "webview/gtk/key_routing.h"
#include "webview/gtk/print.h"
#include "webview/gtk/script_dialog.h"

namespace webview::gtk {
namespace {

using Answer = DialogPace::Answer;

DialogPace::Clock::time_point now() {
  return DialogPace::Clock::now();
}

// The host of the page the view shows, empty when it has none.
std::string site_of(WebKitWebView* view) {
  const char* uri = webkit_web_view_get_uri(view);
  if (!uri) return {};
  const auto parsed = url::Url::parse(uri);
  return parsed ? parsed->hostname() : std::string();
}

struct ScriptDialogUnref {
  void operator()(WebKitScriptDialog* dialog) const { webkit_script_dialog_unref(dialog); }
};

}  // namespace

// print_settings_ refers to the caller's settings, which must outlive this object; a printed page
// writes the chosen settings back into them.
PageDialogs::PageDialogs(GtkWindow* window, WebKitWebView* view,
                         GObjectPtr<GtkPrintSettings>& print_settings)
    : window_(window), view_(view), print_settings_(print_settings) {
  // A dialog leaves the screen with its window (quitting hides every
  // window first) and comes back with it.
  g_signal_connect_swapped(window_, "hide", G_CALLBACK(+[](PageDialogs* self) {
                             if (self->shown_) gtk_widget_hide(self->shown_->dialog);
                           }),
                           this);
  g_signal_connect_swapped(window_, "show", G_CALLBACK(+[](PageDialogs* self) {
                             if (self->shown_) gtk_widget_show(self->shown_->dialog);
                           }),
                           this);
}

// close abandons any open dialog first, so a waiting script dialog or chooser request gets its
// answer before the handlers are cut.
PageDialogs::~PageDialogs() {
  close();
  g_signal_handlers_disconnect_by_data(window_, this);
  if (sign_in_) g_signal_handlers_disconnect_by_data(sign_in_.get(), this);
}

void PageDialogs::user_input() {
  pace_.user_input(now());
}

// A refused page request brings the dialog already open to the front instead.
bool PageDialogs::admit_for_page() {
  const bool admitted = pace_.admit(now());
  if (!admitted && shown_) gtk_window_present(GTK_WINDOW(shown_->dialog));
  return admitted;
}

// The application's own print: pace_ has a separate rule for it, and its answer is not counted as
// a page's (by_page false).
void PageDialogs::print_for_application() {
  if (!pace_.admit_for_application()) {
    if (shown_) gtk_window_present(GTK_WINDOW(shown_->dialog));
    return;
  }
  show({.dialog = new_print_dialog(window_, print_settings_.get()),
        .by_page = false,
        .answer =
            [this](GtkWidget* dialog, int response) {
              // Only OK counts as yes; print_as_chosen's result then replaces the stored settings.
              if (response != GTK_RESPONSE_OK) return false;
              print_settings_ = print_as_chosen(view_, dialog);
              return true;
            },
        .abandon = [] {}});
}

// Returns TRUE in every case so that the engine never opens its own dialog; a refused request
// prints nothing.
gboolean PageDialogs::print_for_page() {
  // Never the engine's own dialog, which would hold everything in a loop
  // of its own until answered.
  if (!admit_for_page()) return TRUE;
  show({.dialog = new_print_dialog(window_, print_settings_.get()),
        .by_page = true,
        .answer =
            [this](GtkWidget* dialog, int response) {
              if (response != GTK_RESPONSE_OK) return false;
              print_settings_ = print_as_chosen(view_, dialog);
              return true;
            },
        .abandon = [] {}});
  return TRUE;
}

gboolean PageDialogs::script_dialog(WebKitScriptDialog* request) {
  // asked means a before-unload confirm that the leave_ hooks say came from the user's close or
  // quit; only such a dialog bypasses pace_.
  const bool asked =
      webkit_script_dialog_get_dialog_type(request) == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM &&
      leave_.asking && leave_.asking();
  if (asked) {
    // The user's close or quit brought it: it is shown, a dialog in its way
    // goes.
    close();
  } else if (!admit_for_page()) {
    // Refused, the page's call returns at once as if dismissed: alert()
    // returns, confirm() gives false, prompt() null. Leaving a page is never
    // held back.
    if (webkit_script_dialog_get_dialog_type(request) == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM)
      webkit_script_dialog_confirm_set_confirmed(request, TRUE);
    return TRUE;
  }
  // Answered later: the engine waits for close().
  std::shared_ptr<WebKitScriptDialog> held(webkit_script_dialog_ref(request), ScriptDialogUnref{});
  show({.dialog = new_script_dialog(window_, request, site_of(view_)),
        .by_page = !asked,
        .holds_page = true,
        .answer =
            [this, held, asked](GtkWidget* dialog, int response) {
              const bool yes = answer_script_dialog(held.get(), dialog, response);
              // leave_ hears the user's choice here, or withdrawn below when the dialog goes
              // without one.
              if (asked && leave_.answered) leave_.answered(yes);
              return yes;
            },
        .abandon =
            [this, held, asked] {
              webkit_script_dialog_close(held.get());
              if (asked && leave_.withdrawn) leave_.withdrawn();
            }});
  // shown fires only once the dialog is stored in shown_.
  if (asked && leave_.shown) leave_.shown();
  return TRUE;
}

gboolean PageDialogs::file_chooser(WebKitFileChooserRequest* request) {
  if (!admit_for_page()) {
    webkit_file_chooser_request_cancel(request);
    return TRUE;
  }
  // The chooser is cancelled if the dialog goes without an answer.
  std::shared_ptr<WebKitFileChooserRequest> held(
      static_cast<WebKitFileChooserRequest*>(g_object_ref(request)), GObjectUnref{});
  show(
      {.dialog = new_file_chooser(window_, request),
       .by_page = true,
       .answer = [held](GtkWidget* dialog,
                        int response) { return answer_file_chooser(held.get(), dialog, response); },
       .abandon = [held] { webkit_file_chooser_request_cancel(held.get()); }});
  return TRUE;
}

gboolean PageDialogs::color_chooser(WebKitColorChooserRequest* request) {
  if (!admit_for_page()) {
    webkit_color_chooser_request_cancel(request);
    return TRUE;
  }
  std::shared_ptr<WebKitColorChooserRequest> held(
      static_cast<WebKitColorChooserRequest*>(g_object_ref(request)), GObjectUnref{});
  // forget cuts the "finished" handler before the request is answered or cancelled. Without it,
  // that later signal could close another dialog that has since taken shown_.
  const auto forget = [this, held] { g_signal_handlers_disconnect_by_data(held.get(), this); };
  show({.dialog = new_color_chooser(window_, request),
        .by_page = true,
        .answer =
            [held, forget](GtkWidget* dialog, int response) {
              forget();
              return answer_color_chooser(held.get(), dialog, response);
            },
        .abandon =
            [held, forget] {
              forget();
              webkit_color_chooser_request_cancel(held.get());
            }});
  // The engine may end it first (the field left the page).
  g_signal_connect_swapped(request, "finished", G_CALLBACK(+[](PageDialogs* self) {
                             // Ended by the engine: the dialog is disposed without answer or
                             // abandon, since the request is already finished.
                             if (!self->shown_) return;
                             Shown shown = std::move(*self->shown_);
                             self->shown_.reset();
                             self->pace_.released();
                             self->dispose(shown.dialog);
                           }),
                           this);
  return TRUE;
}

// Returns true when it refused the request, after cancelling it. False lets the engine show its
// own sign-in dialog, which is then watched for a cancel.
bool PageDialogs::refuse_sign_in(WebKitAuthenticationRequest* request) {
  if (!admit_for_page()) {
    webkit_authentication_request_cancel(request);
    return true;
  }
  watch_sign_in(request);
  return false;
}

void PageDialogs::watch_sign_in(WebKitAuthenticationRequest* request) {
  // Only the latest sign-in request is watched; the previous one's handler is cut first.
  if (sign_in_) g_signal_handlers_disconnect_by_data(sign_in_.get(), this);
  sign_in_ = retain(request);
  // The engine's dialog reports only a cancel; that is the dismissal.
  g_signal_connect_swapped(
      request, "cancelled",
      G_CALLBACK(+[](PageDialogs* self) { self->pace_.answered(Answer::dismissed, now()); }), this);
}

// Every dialog passes through here: tied to window_, destroyed with it, non-modal, and answered
// through respond.
void PageDialogs::show(Shown shown) {
  GtkWidget* dialog = shown.dialog;
  auto* window = GTK_WINDOW(dialog);
  gtk_window_set_transient_for(window, window_);
  gtk_window_set_destroy_with_parent(window, TRUE);
  gtk_window_set_position(window, GTK_WIN_POS_CENTER_ON_PARENT);
  // Not modal: a modal dialog would hold the menu and every window, the
  // window's own close button included.
  gtk_window_set_modal(window, FALSE);
  g_signal_connect_swapped(
      dialog, "response",
      G_CALLBACK(+[](PageDialogs* self, int response) { self->respond(response); }), this);
  // Quit and close act from the dialog as from its window.
  g_signal_connect(
      dialog, "key-press-event",
      G_CALLBACK(+[](GtkWidget*, GdkEventKey* event, PageDialogs* self) -> gboolean {
        // Only the application keys (is_application_key) reach the window's accelerators; every
        // other key stays with the dialog.
        GdkKeymap* keymap =
            gdk_keymap_get_for_display(gtk_widget_get_display(GTK_WIDGET(self->window_)));
        if (!is_application_key(keymap, *event)) return GDK_EVENT_PROPAGATE;
        return gtk_window_activate_key(self->window_, event) ? GDK_EVENT_STOP : GDK_EVENT_PROPAGATE;
      }),
      this);
  // Gone without an answer (its window destroyed under it).
  g_signal_connect_swapped(dialog, "destroy", G_CALLBACK(+[](PageDialogs* self) {
                             // respond and close disconnect this handler in dispose before
                             // destroying, so it runs only for a destroy from outside, such as the
                             // parent window's.
                             if (!self->shown_) return;
                             Shown gone = std::move(*self->shown_);
                             self->shown_.reset();
                             self->pace_.released();
                             gone.abandon();
                           }),
                           this);
  pace_.opened();
  shown_ = std::move(shown);
  // A hidden window gets its dialog back through the "show" handler set in the constructor.
  if (gtk_widget_get_visible(GTK_WIDGET(window_))) gtk_window_present(window);
}

void PageDialogs::respond(int response) {
  if (!shown_) return;
  // shown_ is cleared before answer runs, so a dialog opened from inside answer is not overwritten
  // and a repeated response finds nothing.
  Shown answered = std::move(*shown_);
  shown_.reset();
  const bool yes = answered.answer(answered.dialog, response);
  pace_.released();
  // Only page dialogs count toward pace_: accepted when answer returned true, dismissed otherwise.
  if (answered.by_page) pace_.answered(yes ? Answer::accepted : Answer::dismissed, now());
  dispose(answered.dialog);
}

// abandon cancels or closes the request, so the engine is never left waiting.
void PageDialogs::close() {
  if (!shown_) return;
  Shown gone = std::move(*shown_);
  shown_.reset();
  pace_.released();
  gone.abandon();
  dispose(gone.dialog);
}

// Closes only a dialog that holds the page, such as a script dialog; choosers and print stay open.
void PageDialogs::release_page() {
  if (shown_ && shown_->holds_page) close();
}

// Handlers are cut before destroy, so the "destroy" handler does not abandon a dialog already
// answered.
void PageDialogs::dispose(GtkWidget* dialog) {
  g_signal_handlers_disconnect_by_data(dialog, this);
  gtk_widget_destroy(dialog);
}

// False when no dialog is shown.
bool PageDialogs::active() const {
  return shown_ && gtk_window_is_active(GTK_WINDOW(shown_->dialog));
}

}  // namespace webview::gtk
