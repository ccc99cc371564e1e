// Whether the page of a window may end: the engine runs the page's own
// handler first (beforeunload), and a page that would rather stay has the
// user asked, in the window's own question (PageDialogs). Every close of a
// page window and every quit goes through it.
#pragma once

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace webview::gtk {

class PageDialogs;

class PageEnding {
 public:
  using Answer = std::function<void(bool may_end)>;

  // `dialogs` outlives this.
  PageEnding(GtkWindow* window, WebKitWebView* view, PageDialogs& dialogs);
  // A page that goes away while asked counts as ended: every asker is told.
  ~PageEnding();
  PageEnding(const PageEnding&) = delete;
  PageEnding& operator=(const PageEnding&) = delete;

  // Asks the page; askers that come while it is asked share the answer. A
  // page with nothing to ask answers before this returns; otherwise the
  // answer comes from the main loop, true once the page agreed (or the user
  // chose to leave), false when the user chose to stay.
  void ask(Answer answered);

  // Whether the page's process was just ended here for hanging, once: the
  // window is still there when the user kept another page, and must not
  // stay empty.
  bool take_hung_end() { return std::exchange(hung_end_, false); }

 private:
  using Answers = std::vector<Answer>;

  static void on_close(WebKitWebView*, gpointer self);
  static void on_process_ended(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer self);

  void question_shown();
  void question_answered(bool leave);
  void question_withdrawn();
  void confirm_through_page();
  void start_silence();
  // Ends the asking: the askers, to be told.
  Answers take_waiting();
  void finish_later(bool may_end);

  GtkWindow* window_;    // owns the view
  WebKitWebView* view_;  // owned by the window's widget tree, which outlives this
  PageDialogs& dialogs_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  Answers waiting_;
  bool asking_ = false;
  unsigned round_ = 0;
  bool in_try_close_ = false;
  bool close_seen_ = false;     // the engine reported that the page may close
  bool left_ = false;           // the user chose to leave
  bool question_open_ = false;  // the page's question is on screen
  guint silence_ = 0;
  bool hung_end_ = false;
};

}  // namespace webview::gtk
