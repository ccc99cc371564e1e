// The dialogs a page asks for (print, alert, confirm, prompt, file and
// colour choosers) are the window's own, never modal: a page that asks for
// them in a loop gets one at a time, none for a while after the user
// dismissed one, and quit and close still act from the dialog. Real engine,
// real windows, real key events through GTK's dispatch.
#include <gtest/gtest.h>
#include <gtk/gtkunixprint.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "app/menu.h"
#include "harness.h"
#include "keyboard.h"
#include "webview/gtk/dialog_pace.h"
#include "webview/gtk/gobject_ptr.h"

namespace webview::gtk::testing {
namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

constexpr GdkModifierType kCtrl = GDK_CONTROL_MASK;

class PageDialogs : public BackendTest {
 protected:
  void SetUp() override {
    BackendTest::SetUp();
    app().set_menu(app::build_menu(), [](std::string_view) {});
    for (const char* name : {"std-quit", "std-close-window"}) {
      GAction* action = g_action_map_lookup_action(G_ACTION_MAP(app().application()), name);
      ASSERT_NE(action, nullptr) << name;
      g_signal_connect(action, "activate",
                       G_CALLBACK(+[](GSimpleAction* action, GVariant*, gpointer counts) {
                         ++(*static_cast<std::map<std::string, int>*>(
                             counts))[g_action_get_name(G_ACTION(action))];
                       }),
                       &standard_);
    }
    window_ = open({.label = "main",
                    .title = "ZEVA Notara",
                    .url = "about:blank",
                    .inner = {700, 500},
                    .page = webview::PageHandlers{}});
    ASSERT_NE(window_, nullptr);
    gtk_widget_grab_focus(GTK_WIDGET(native_view(*window_)));
  }

  void TearDown() override {
    for (const char* name : {"std-quit", "std-close-window"}) {
      if (GAction* action = g_action_map_lookup_action(G_ACTION_MAP(app().application()), name))
        g_signal_handlers_disconnect_by_data(action, &standard_);
    }
    BackendTest::TearDown();
  }

  json js(const std::string& script) { return eval_json(window_->web_view(), script); }

  // The dialogs on screen over the window, of `type`.
  std::vector<GtkWidget*> dialogs(GType type = GTK_TYPE_DIALOG) {
    std::vector<GtkWidget*> found;
    GList* toplevels = gtk_window_list_toplevels();
    for (GList* item = toplevels; item; item = item->next) {
      auto* widget = GTK_WIDGET(item->data);
      if (G_TYPE_CHECK_INSTANCE_TYPE(widget, type) && gtk_widget_get_visible(widget))
        found.push_back(widget);
    }
    g_list_free(toplevels);
    return found;
  }

  // Waits for the one dialog of `type` and checks that it holds nothing.
  GtkWidget* wait_dialog(GType type) {
    GtkWidget* dialog = nullptr;
    if (!run_until([&] {
          const auto shown = dialogs(type);
          if (shown.size() == 1) dialog = shown.front();
          return dialog != nullptr;
        }))
      return nullptr;
    EXPECT_FALSE(gtk_window_get_modal(GTK_WINDOW(dialog)));
    EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(dialog)), native_window(*window_));
    return dialog;
  }

  int count(const std::string& name) { return js(name).get<int>(); }

  webview::Window* window_ = nullptr;
  std::map<std::string, int> standard_;
};

TEST_F(PageDialogs, APrintLoopGetsOneDialogAtATimeAndQuitAndCloseStillWork) {
  // A print every 20 ms, no click ever.
  ASSERT_EQ(js("window.prints = 0; setInterval(() => { prints++; print(); }, 20); true"), true);
  GtkWidget* dialog = wait_dialog(GTK_TYPE_PRINT_UNIX_DIALOG);
  ASSERT_NE(dialog, nullptr);
  // The page goes on asking: still that one dialog.
  const int asked = count("prints");
  ASSERT_TRUE(run_until([&] { return count("prints") >= asked + 20; }));
  EXPECT_EQ(dialogs(), std::vector<GtkWidget*>{dialog});

  // Cancelled: none again for a while, however often the page asks.
  gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
  const auto cancelled = Clock::now();
  const int after = count("prints");
  ASSERT_TRUE(run_until([&] { return count("prints") >= after + 20; }));
  if (Clock::now() - cancelled < DialogPace::kFirstPause) {
    EXPECT_TRUE(dialogs().empty());
  }
  dialog = wait_dialog(GTK_TYPE_PRINT_UNIX_DIALOG);
  ASSERT_NE(dialog, nullptr);
  EXPECT_GE(Clock::now() - cancelled, DialogPace::kFirstPause);

  // The application's keys act from the dialog: quit, then close.
  ASSERT_TRUE(press_key(GTK_WINDOW(dialog), GDK_KEY_q, kCtrl));
  EXPECT_EQ(standard_["std-quit"], 1);
  ASSERT_TRUE(press_key(GTK_WINDOW(dialog), GDK_KEY_w, kCtrl));
  EXPECT_TRUE(run_until([&] { return app().window("main") == nullptr; }))
      << "Ctrl+W in the dialog should close its window";
  EXPECT_EQ(standard_["std-close-window"], 1);
  EXPECT_TRUE(dialogs().empty());
}

TEST_F(PageDialogs, APageSpinningOnPrintCannotKeepItsWindowOpen) {
  // for (;;) print(): the page never returns to its loop, and each print
  // after the first is refused at once.
  ASSERT_EQ(js("setTimeout(() => { for (;;) print(); }, 0); true"), true);
  GtkWidget* dialog = wait_dialog(GTK_TYPE_PRINT_UNIX_DIALOG);
  ASSERT_NE(dialog, nullptr);
  // The window's own close button, as the window manager sends it.
  GdkEvent* close = gdk_event_new(GDK_DELETE);
  close->any.window =
      GDK_WINDOW(g_object_ref(gtk_widget_get_window(GTK_WIDGET(native_window(*window_)))));
  gtk_main_do_event(close);
  gdk_event_free(close);
  EXPECT_TRUE(run_until([&] { return app().window("main") == nullptr; }));
  EXPECT_TRUE(dialogs().empty());
}

TEST_F(PageDialogs, AnAlertLoopIsHeldLikewise) {
  ASSERT_EQ(js("window.alerts = 0;"
               "setInterval(() => { alerts++; alert('Rappel ' + alerts); }, 20); true"),
            true);
  GtkWidget* dialog = wait_dialog(GTK_TYPE_MESSAGE_DIALOG);
  ASSERT_NE(dialog, nullptr);
  gchar* text = nullptr;
  g_object_get(dialog, "text", &text, nullptr);
  EXPECT_STREQ(text, "Rappel 1");
  g_free(text);

  // Dismissed: the page's next alerts return at once, unseen, for a while.
  gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
  const auto dismissed = Clock::now();
  ASSERT_TRUE(run_until([&] { return count("alerts") >= 21; }));
  if (Clock::now() - dismissed < DialogPace::kFirstPause) {
    EXPECT_TRUE(dialogs().empty());
  }
  dialog = wait_dialog(GTK_TYPE_MESSAGE_DIALOG);
  ASSERT_NE(dialog, nullptr);
  EXPECT_GE(Clock::now() - dismissed, DialogPace::kFirstPause);

  ASSERT_TRUE(press_key(GTK_WINDOW(dialog), GDK_KEY_w, kCtrl));
  EXPECT_TRUE(run_until([&] { return app().window("main") == nullptr; }));
  EXPECT_TRUE(dialogs().empty());
}

TEST_F(PageDialogs, ConfirmAndPromptGiveThePageTheUsersAnswer) {
  // Each asked from a key the user types on the page.
  ASSERT_EQ(js("window.answers = []; window.ask = null;"
               "document.addEventListener('keydown', (e) => {"
               "  if (e.key === 'F2' && ask) answers.push(JSON.stringify(ask()));"
               "}); true"),
            true);
  const struct {
    std::string ask;
    int response;
    std::string typed;  // into the prompt's field first
    std::string answer;
  } cases[] = {
      {"confirm('Supprimer la séance ?')", GTK_RESPONSE_OK, "", "true"},
      {"confirm('Supprimer la séance ?')", GTK_RESPONSE_CANCEL, "", "false"},
      {"prompt('Titre ?', 'Séance du mardi')", GTK_RESPONSE_OK, "", "\"Séance du mardi\""},
      {"prompt('Titre ?', '')", GTK_RESPONSE_OK, "Bureau", "\"Bureau\""},
      {"prompt('Titre ?', 'Séance')", GTK_RESPONSE_DELETE_EVENT, "", "null"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ask + " " + std::to_string(c.response));
    ASSERT_EQ(js("answers = []; ask = () => " + c.ask + "; true"), true);
    ASSERT_TRUE(press_key(*window_, GDK_KEY_F2));
    GtkWidget* dialog = wait_dialog(GTK_TYPE_MESSAGE_DIALOG);
    ASSERT_NE(dialog, nullptr);
    if (!c.typed.empty()) {
      GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(dialog));
      ASSERT_TRUE(GTK_IS_ENTRY(focus));
      gtk_entry_set_text(GTK_ENTRY(focus), c.typed.c_str());
    }
    gtk_dialog_response(GTK_DIALOG(dialog), c.response);
    EXPECT_TRUE(run_until([&] { return js("answers") == json::array({c.answer}); }))
        << js("answers").dump();
    EXPECT_TRUE(dialogs().empty());
  }
}

TEST_F(PageDialogs, FileAndColourPickersAreDialogsOfTheWindow) {
  const std::filesystem::path file = dir_.path() / "ordre-du-jour.txt";
  std::ofstream(file) << "1. Budget\n";
  ASSERT_EQ(js("document.body.innerHTML = '<input type=file id=file><input type=color id=colour"
               " value=\"#000000\">';"
               "window.picked = [];"
               "file.addEventListener('change', () => picked.push(file.files[0].name));"
               "colour.addEventListener('change', () => picked.push(colour.value));"
               "document.addEventListener('keydown', (e) => {"
               "  if (e.key === 'F2') file.click(); if (e.key === 'F3') colour.click(); });"
               "true"),
            true);

  // Cancelled, then asked again at once by the user's key: it comes back.
  ASSERT_TRUE(press_key(*window_, GDK_KEY_F2));
  GtkWidget* chooser = wait_dialog(GTK_TYPE_FILE_CHOOSER_DIALOG);
  ASSERT_NE(chooser, nullptr);
  gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_CANCEL);
  ASSERT_TRUE(run_until([&] { return dialogs().empty(); }));
  ASSERT_TRUE(press_key(*window_, GDK_KEY_F2));
  chooser = wait_dialog(GTK_TYPE_FILE_CHOOSER_DIALOG);
  ASSERT_NE(chooser, nullptr);
  // The chooser reads the folder before it can select in it.
  ASSERT_TRUE(gtk_file_chooser_select_filename(GTK_FILE_CHOOSER(chooser), file.c_str()));
  ASSERT_TRUE(run_until([&] {
    GCharPtr chosen(gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser)));
    return chosen && file == chosen.get();
  }));
  gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
  EXPECT_TRUE(run_until([&] { return js("picked") == json::array({"ordre-du-jour.txt"}); }))
      << js("picked").dump();

  ASSERT_TRUE(press_key(*window_, GDK_KEY_F3));
  GtkWidget* colours = wait_dialog(GTK_TYPE_COLOR_CHOOSER_DIALOG);
  ASSERT_NE(colours, nullptr);
  const GdkRGBA red{1.0, 0.0, 0.0, 1.0};
  gtk_color_chooser_set_rgba(GTK_COLOR_CHOOSER(colours), &red);
  gtk_dialog_response(GTK_DIALOG(colours), GTK_RESPONSE_OK);
  EXPECT_TRUE(run_until([&] {
    return js("picked") == json::array({"ordre-du-jour.txt", "#ff0000"});
  })) << js("picked").dump();

  // Closing from a picker closes its window and answers the page.
  ASSERT_TRUE(press_key(*window_, GDK_KEY_F2));
  chooser = wait_dialog(GTK_TYPE_FILE_CHOOSER_DIALOG);
  ASSERT_NE(chooser, nullptr);
  ASSERT_TRUE(press_key(GTK_WINDOW(chooser), GDK_KEY_w, kCtrl));
  EXPECT_TRUE(run_until([&] { return app().window("main") == nullptr; }));
  EXPECT_TRUE(dialogs().empty());
}

}  // namespace
}  // namespace webview::gtk::testing
