#include "webview/gtk/page_ending.h"

#include <utility>

#include "logging/debug_log.h"
#include "webview/gtk/gobject_ptr.h"
#include "webview/gtk/page_dialogs.h"

namespace webview::gtk {
namespace {

// A page that neither answers nor asks within this time is taken as hung: it
// ends unasked, its process with it, so that no page can keep the user from
// quitting.
constexpr guint kSilenceLimitMs = 5000;

using Answers = std::vector<PageEnding::Answer>;

void tell(Answers answers, bool may_end) {
  for (PageEnding::Answer& answer : answers)
    if (answer) answer(may_end);
}

// From the main loop, never from inside the engine's own signal or reply:
// an answer may destroy the view that reports it.
void tell_later(Answers answers, bool may_end) {
  auto task = std::make_unique<std::function<void()>>(
      [answers = std::move(answers), may_end]() mutable { tell(std::move(answers), may_end); });
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      task.release(),
      [](gpointer data) {
        std::unique_ptr<std::function<void()>>(static_cast<std::function<void()>*>(data)).reset();
      });
}

}  // namespace

PageEnding::PageEnding(GtkWindow* window, WebKitWebView* view, PageDialogs& dialogs)
    : window_(window), view_(view), dialogs_(dialogs) {
  g_signal_connect(view_, "close", G_CALLBACK(on_close), this);
  g_signal_connect(view_, "web-process-terminated", G_CALLBACK(on_process_ended), this);
  dialogs_.listen_to_leaving({.asking = [this] { return asking_; },
                              .shown = [this] { question_shown(); },
                              .answered = [this](bool leave) { question_answered(leave); },
                              .withdrawn = [this] { question_withdrawn(); }});
}

PageEnding::~PageEnding() {
  *alive_ = false;
  dialogs_.listen_to_leaving({});
  g_signal_handlers_disconnect_by_data(view_, this);
  tell(take_waiting(), true);
}

void PageEnding::ask(Answer answered) {
  waiting_.push_back(std::move(answered));
  if (asking_) return;
  asking_ = true;
  ++round_;
  // A page held in its own alert or question runs no handler: that dialog
  // goes, as the user's close or quit matters more.
  dialogs_.release_page();
  in_try_close_ = true;
  webkit_web_view_try_close(view_);
  in_try_close_ = false;
  // No handler in the page, or no process: the engine said so at once.
  if (close_seen_) {
    tell(take_waiting(), true);
    return;
  }
  if (!question_open_) start_silence();
}

PageEnding::Answers PageEnding::take_waiting() {
  if (silence_) g_source_remove(std::exchange(silence_, 0));
  asking_ = close_seen_ = left_ = false;
  return std::exchange(waiting_, {});
}

void PageEnding::finish_later(bool may_end) {
  tell_later(take_waiting(), may_end);
}

void PageEnding::start_silence() {
  if (silence_) g_source_remove(silence_);
  silence_ = g_timeout_add(
      kSilenceLimitMs,
      [](gpointer self) -> gboolean {
        auto* ending = static_cast<PageEnding*>(self);
        ending->silence_ = 0;
        // Blocked in a dialog of its own (a question of a navigation): it
        // answers once the user has answered that.
        if (ending->dialogs_.holding_page()) {
          ending->start_silence();
          return G_SOURCE_REMOVE;
        }
        logging::message("a page neither answered nor asked whether it may end: it ends");
        Answers waiting = ending->take_waiting();
        // Its process would spin on; what the page held is lost either way.
        ending->hung_end_ = true;
        webkit_web_view_terminate_web_process(ending->view_);
        tell(std::move(waiting), true);
        return G_SOURCE_REMOVE;
      },
      this);
}

void PageEnding::on_close(WebKitWebView*, gpointer self) {
  auto* ending = static_cast<PageEnding*>(self);
  // Outside a question of ours (a page's window.close()): the application
  // decides what closes.
  if (!ending->asking_) return;
  ending->close_seen_ = true;
  if (ending->in_try_close_) return;
  if (ending->left_) {
    ending->finish_later(true);
    return;
  }
  ending->confirm_through_page();
}

void PageEnding::confirm_through_page() {
  // The engine waits some 50 ms for the page's answer and then reports that
  // it may close, while the page may still be running its handler and about
  // to ask. A round trip through the page's process settles it: the page's
  // question, if any, arrives before the reply.
  struct Round {
    std::shared_ptr<bool> alive;
    PageEnding* ending;
    unsigned round;
  };
  auto round = std::make_unique<Round>(Round{alive_, this, round_});
  webkit_web_view_evaluate_javascript(
      view_, "0", -1, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Round> round(static_cast<Round*>(data));
        GError* raw_error = nullptr;
        GObjectPtr<JSCValue> value = adopt(webkit_web_view_evaluate_javascript_finish(
            WEBKIT_WEB_VIEW(source), result, &raw_error));
        GErrorPtr error(raw_error);
        if (!*round->alive) return;
        PageEnding& ending = *round->ending;
        if (!ending.asking_ || ending.round_ != round->round) return;
        // A question on screen: its answer decides.
        if (ending.question_open_) return;
        ending.finish_later(true);
      },
      round.release());
}

void PageEnding::question_shown() {
  question_open_ = true;
  if (silence_) g_source_remove(std::exchange(silence_, 0));
  // The user sees which page asks; the question itself comes forward.
  gtk_window_deiconify(window_);
}

void PageEnding::question_answered(bool leave) {
  question_open_ = false;
  if (!asking_) return;
  if (!leave) {
    finish_later(false);
    return;
  }
  left_ = true;
  // The engine reports the close next, unless it did already while the page
  // was still running its handler.
  if (close_seen_) finish_later(true);
}

void PageEnding::question_withdrawn() {
  question_open_ = false;
  // The page went while it asked (its process ended, another page came).
  if (asking_) finish_later(true);
}

void PageEnding::on_process_ended(WebKitWebView*, WebKitWebProcessTerminationReason,
                                  gpointer self) {
  // The page is gone, and what it held with it: nothing is left to keep.
  auto* ending = static_cast<PageEnding*>(self);
  if (ending->asking_) ending->finish_later(true);
}

}  // namespace webview::gtk
