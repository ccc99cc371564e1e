// A page that holds what the user typed is asked before anything ends it:
// the window's close in its forms, and the round of every page that comes
// before quitting or restarting. The question is answered with the
// keyboard, as a user would.
#include <gtk/gtk.h>

#include <memory>
#include <optional>
#include <set>

#include "dialogs.h"
#include "fixture.h"
#include "keyboard.h"
#include "web_processes.h"

namespace platform_e2e {
namespace {

using webview::gtk::testing::kill_process;
using webview::gtk::testing::message_dialog_over;
using webview::gtk::testing::native_view;
using webview::gtk::testing::native_window;
using webview::gtk::testing::press_key;
using webview::gtk::testing::type_text;
using webview::gtk::testing::web_processes;

// A field that takes the keyboard, and a handler that asks to stay while it
// holds text; with ?lent in the address the handler first works for 300 ms,
// as an editor that prepares its state.
constexpr const char* kNotesScript = R"JS(
addEventListener('DOMContentLoaded', () => {
  const notes = document.createElement('textarea');
  notes.id = 'notes';
  document.body.prepend(notes);
  notes.focus();
});
addEventListener('beforeunload', event => {
  if (location.search.includes('lent')) {
    const start = Date.now();
    while (Date.now() - start < 300) {}
  }
  const notes = document.getElementById('notes');
  if (notes && notes.value) {
    event.preventDefault();
    event.returnValue = 'notes';
  }
});
)JS";

enum class Answer { stay, leave };

class LeaveQuestion : public PlatformTest {
 protected:
  void SetUp() override {
    PlatformTest::SetUp();
    if (HasFatalFailure()) return;
    platform_->set_page_script(kNotesScript);
  }

  // Types `text` into the page's field with real key presses.
  void type(webview::Window& window, const std::string& text) {
    const std::string before = notes(window);
    gtk_widget_grab_focus(GTK_WIDGET(native_view(window)));
    ASSERT_TRUE(type_text(window, text));
    ASSERT_TRUE(run_until([&] { return notes(window) == before + text; })) << notes(window);
  }

  std::string notes(webview::Window& window) {
    const auto value = js(window, "document.getElementById('notes').value");
    return value.is_string() ? value.get<std::string>() : "";
  }

  // Waits for the question over the window, checks what it says and answers
  // it with the keyboard.
  void answer(webview::Window& window, Answer answer) {
    GtkWindow* question = nullptr;
    ASSERT_TRUE(run_until([&] { return (question = message_dialog_over(window)) != nullptr; }))
        << "no question over " << window.label();
    gchar* text = nullptr;
    gchar* detail = nullptr;
    g_object_get(question, "text", &text, "secondary-text", &detail, nullptr);
    EXPECT_STREQ(text, "Quitter cette page ?");
    EXPECT_STREQ(detail, "Ce que vous avez saisi pourrait ne pas être enregistré.");
    g_free(text);
    g_free(detail);
    EXPECT_EQ(button_labels(question),
              (std::vector<std::string>{"Rester sur la page", "Quitter la page"}));
    // Escape stays, Enter takes the default: leaving, as in browsers.
    ASSERT_TRUE(press_key(question, answer == Answer::stay ? GDK_KEY_Escape : GDK_KEY_Return));
    EXPECT_TRUE(run_until([&] { return message_dialog_over(window) == nullptr; }));
  }

  // The labels of the dialog's buttons, in order, without their mnemonic marks.
  static std::vector<std::string> button_labels(GtkWindow* question) {
    std::vector<std::string> labels;
    collect_buttons(GTK_WIDGET(question), labels);
    return labels;
  }
  static void collect_buttons(GtkWidget* widget, std::vector<std::string>& labels) {
    if (GTK_IS_BUTTON(widget)) {
      std::string label = gtk_button_get_label(GTK_BUTTON(widget));
      std::erase(label, '_');
      labels.push_back(std::move(label));
      return;
    }
    if (!GTK_IS_CONTAINER(widget)) return;
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    for (GList* item = children; item; item = item->next)
      collect_buttons(GTK_WIDGET(item->data), labels);
    g_list_free(children);
  }

  // The ways a window is asked to close: the window manager's close (its
  // delete event), and Window::close, which Ctrl+W and « Fermer la fenêtre »
  // call on the focused window (the real program's tests press those).
  enum class Close { window_manager, close_call };
  static const char* name(Close how) {
    return how == Close::window_manager ? "the window manager's close" : "Window::close";
  }

  void close(webview::Window& window, Close how) {
    if (how == Close::window_manager)
      gtk_window_close(native_window(window));
    else
      ASSERT_TRUE(window.close());
  }

  // Waits for a question over one of the windows: the window asked.
  webview::Window* asked(const std::vector<webview::Window*>& windows) {
    webview::Window* found = nullptr;
    run_until([&] {
      for (webview::Window* window : windows)
        if (message_dialog_over(*window)) found = window;
      return found != nullptr;
    });
    return found;
  }

  // The first popup, opened by the page of `main`.
  webview::Window* open_popup(webview::Window& main, std::string_view path) {
    EXPECT_EQ(js(main, "__platform.open('" + std::string(path) + "')"), true);
    webview::Window* popup = wait_window("popup-1");
    if (popup) {
      EXPECT_TRUE(wait_platform_page(*popup, path));
    }
    return popup;
  }
};

TEST_F(LeaveQuestion, ClosingTheWindowAsksThePageThatHoldsText) {
  for (const Close how : {Close::window_manager, Close::close_call}) {
    for (const bool typed : {false, true}) {
      SCOPED_TRACE(std::string(name(how)) + (typed ? ", text typed" : ", nothing typed"));
      webview::Window* main = open_main("/notara/");
      ASSERT_NE(main, nullptr);
      ASSERT_FALSE(local().is_visible().value_or(true));
      if (!typed) {
        close(*main, how);
        // Nothing to lose: it closes as it always did, and the launcher is back.
        EXPECT_TRUE(run_until([&] { return window("main") == nullptr; }));
        EXPECT_TRUE(run_until([&] { return local().is_visible().value_or(false); }));
        continue;
      }
      type(*main, "compte rendu");

      // Staying keeps the same page, its text and the launcher hidden.
      close(*main, how);
      answer(*main, Answer::stay);
      ASSERT_EQ(window("main"), main);
      EXPECT_EQ(js(*main, "location.pathname"), "/notara/");
      type(*main, " suite");
      EXPECT_EQ(notes(*main), "compte rendu suite");
      EXPECT_FALSE(local().is_visible().value_or(true));

      // Asked again, every time: leaving ends it.
      close(*main, how);
      answer(*main, Answer::leave);
      EXPECT_TRUE(run_until([&] { return window("main") == nullptr; }));
      EXPECT_TRUE(run_until([&] { return local().is_visible().value_or(false); }));
    }
  }
}

TEST_F(LeaveQuestion, APopupIsAskedAndClosesAloneWhenLeft) {
  webview::Window* main = open_main("/notara/");
  ASSERT_NE(main, nullptr);
  webview::Window* popup = open_popup(*main, "/notara/detail/");
  ASSERT_NE(popup, nullptr);
  type(*popup, "brouillon");

  close(*popup, Close::close_call);
  answer(*popup, Answer::stay);
  EXPECT_EQ(window("popup-1"), popup);
  EXPECT_EQ(notes(*popup), "brouillon");

  close(*popup, Close::window_manager);
  answer(*popup, Answer::leave);
  EXPECT_TRUE(run_until([&] { return window("popup-1") == nullptr; }));
  EXPECT_EQ(window("main"), main);
}

// What quitting and the update's restart go through: every page in turn.
TEST_F(LeaveQuestion, EveryPageIsAskedInTurnAndOneKeptStopsTheRound) {
  webview::Window* main = open_main("/notara/");
  ASSERT_NE(main, nullptr);
  webview::Window* popup = open_popup(*main, "/notara/detail/");
  ASSERT_NE(popup, nullptr);

  struct Round {
    bool over = false;
    bool may_end = false;
  };
  auto ask = [&] {
    auto round = std::make_shared<Round>();
    app().ask_pages([round](bool may_end) {
      round->over = true;
      round->may_end = may_end;
    });
    return round;
  };

  // Nothing typed: no question, every page agrees.
  auto quiet = ask();
  ASSERT_TRUE(run_until([&] { return quiet->over; }));
  EXPECT_TRUE(quiet->may_end);

  type(*main, "ordre du jour");
  type(*popup, "annexe");

  // One question at a time: staying on the first page asked ends the round,
  // the other page unasked.
  auto kept = ask();
  webview::Window* first = asked({main, popup});
  ASSERT_NE(first, nullptr);
  webview::Window* second = first == main ? popup : main;
  answer(*first, Answer::stay);
  ASSERT_TRUE(run_until([&] { return kept->over; }));
  EXPECT_FALSE(kept->may_end);
  EXPECT_EQ(message_dialog_over(*second), nullptr);
  EXPECT_EQ(notes(*main), "ordre du jour");
  EXPECT_EQ(notes(*popup), "annexe");

  // Leaving both: the round agrees, and no window closed by itself.
  auto left = ask();
  first = asked({main, popup});
  ASSERT_NE(first, nullptr);
  answer(*first, Answer::leave);
  second = first == main ? popup : main;
  answer(*second, Answer::leave);
  ASSERT_TRUE(run_until([&] { return left->over; }));
  EXPECT_TRUE(left->may_end);
  EXPECT_EQ(window("main"), main);
  EXPECT_EQ(window("popup-1"), popup);
}

TEST_F(LeaveQuestion, APageSlowToAnswerIsStillAsked) {
  // The engine gives a page 50 ms to answer before it reports the page may
  // close; this one takes 300 ms before it asks.
  webview::Window* main = open_main("/notara/?lent=1");
  ASSERT_NE(main, nullptr);
  type(*main, "long texte");
  close(*main, Close::window_manager);
  answer(*main, Answer::stay);
  EXPECT_EQ(window("main"), main);
  EXPECT_EQ(notes(*main), "long texte");
  close(*main, Close::window_manager);
  answer(*main, Answer::leave);
  EXPECT_TRUE(run_until([&] { return window("main") == nullptr; }));
}

TEST_F(LeaveQuestion, AnAlertInTheWayGoesAndThePageIsAsked) {
  webview::Window* main = open_main("/notara/");
  ASSERT_NE(main, nullptr);
  type(*main, "ordre du jour");
  // The page waits in its alert: it could answer nothing while it is there.
  EXPECT_EQ(js(*main, "setTimeout(() => alert('Rappel'), 0); true"), true);
  ASSERT_TRUE(run_until([&] { return message_dialog_over(*main) != nullptr; }));
  close(*main, Close::close_call);
  answer(*main, Answer::stay);
  EXPECT_EQ(window("main"), main);
  EXPECT_EQ(notes(*main), "ordre du jour");
  close(*main, Close::close_call);
  answer(*main, Answer::leave);
  EXPECT_TRUE(run_until([&] { return window("main") == nullptr; }));
}

TEST_F(LeaveQuestion, APageWhoseProcessEndsWhileAskedHoldsNothingBack) {
  // What the page held is gone with its process: the close goes on, and a
  // round of every page agrees while the window shows a usable page again.
  for (const bool closing : {true, false}) {
    SCOPED_TRACE(closing ? "the window's close" : "the round of every page");
    const std::set<pid_t> before = web_processes();
    webview::Window* main = open_main("/notara/");
    ASSERT_NE(main, nullptr);
    type(*main, "perdu aussi");
    std::set<pid_t> page;
    ASSERT_TRUE(run_until([&] {
      page = web_processes();
      for (pid_t pid : before) page.erase(pid);
      return page.size() == 1;
    }));

    // The answer may come after a failed check has left the loop.
    auto round = std::make_shared<std::optional<bool>>();
    if (closing) {
      close(*main, Close::window_manager);
    } else {
      app().ask_pages([round](bool may_end) { *round = may_end; });
    }
    ASSERT_TRUE(run_until([&] { return message_dialog_over(*main) != nullptr; }));
    ASSERT_TRUE(kill_process(*page.begin()));
    if (closing) {
      EXPECT_TRUE(run_until([&] { return window("main") == nullptr; }));
      EXPECT_TRUE(run_until([&] { return local().is_visible().value_or(false); }));
      continue;
    }
    ASSERT_TRUE(run_until([&] { return round->has_value(); }));
    EXPECT_TRUE(**round);
    EXPECT_EQ(message_dialog_over(*main), nullptr);
    EXPECT_TRUE(run_until([&] { return js(*main, "location.pathname") == "/notara/"; }));
  }
}

TEST_F(LeaveQuestion, APageThatNeverAnswersHoldsNothingBackAndComesBack) {
  for (const bool closing : {true, false}) {
    SCOPED_TRACE(closing ? "the window's close" : "the round of every page");
    webview::Window* main = open_main("/notara/");
    ASSERT_NE(main, nullptr);
    type(*main, "perdu");
    // Its process busy for good from this script on, which it gets before
    // the question: neither an answer nor a question comes.
    main->web_view().eval("for (;;) {}");
    if (closing) {
      close(*main, Close::window_manager);
      EXPECT_TRUE(run_until([&] { return window("main") == nullptr; }, 30s));
      continue;
    }
    // The window outlives a round that another page could still cancel: it
    // shows its page again.
    auto round = std::make_shared<std::optional<bool>>();
    app().ask_pages([round](bool may_end) { *round = may_end; });
    ASSERT_TRUE(run_until([&] { return round->has_value(); }, 30s));
    EXPECT_TRUE(**round);
    EXPECT_EQ(window("main"), main);
    EXPECT_TRUE(wait_platform_page(*main, "/notara/"));
    EXPECT_EQ(js(*main, "location.pathname"), "/notara/");
  }
}

}  // namespace
}  // namespace platform_e2e
