// The real program under a real window manager, with a platform page that
// asks to stay while its field holds text: every way of closing the window
// or quitting asks the page first; staying keeps the same page with its
// text, leaving ends as it always did. Keys come from the X server, as from
// a keyboard.
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

// Before the X headers, whose macros clash with the test server's names.
#include "test_pki.h"
#include "test_platform.h"

#include "app_fixture.h"
#include "managed_display.h"
#include "session_manager.h"
#include "trust_store.h"

namespace {

using app_e2e::AppE2E;
using app_e2e::Env;
using app_e2e::Process;
using app_e2e::wait_until;
using namespace std::chrono_literals;

// A field that has the keyboard and reports what it holds to the platform,
// and a handler that asks to stay while it holds text.
constexpr const char* kNotesScript = R"JS(
addEventListener('DOMContentLoaded', () => {
  const notes = document.createElement('textarea');
  notes.id = 'notes';
  document.body.prepend(notes);
  notes.focus();
  notes.addEventListener('input',
      () => fetch('/__notes__/' + encodeURIComponent(notes.value)).catch(() => {}));
});
addEventListener('load', () => fetch('/__prete__/').catch(() => {}));
addEventListener('beforeunload', event => {
  if (document.getElementById('notes').value) {
    event.preventDefault();
    event.returnValue = 'notes';
  }
});
)JS";

class PageQuestion : public AppE2E {
 protected:
  void SetUp() override {
    AppE2E::SetUp();
    std::filesystem::create_directories(root_ / "pki");
    pki_ = test_https::TestPki::create(root_ / "pki", "platform");
    platform_ = std::make_unique<test_platform::TestPlatform>(pki_);
    platform_->set_page_script(kNotesScript);
    save_settings(platform_->base_url(), /*auto_open=*/true);
    app_e2e::write_store_trusting(root_ / "store.crt", pki_.ca_cert);
    desk_ = std::make_unique<app_e2e::ManagedDisplay>(root_ / "display");
  }

  void TearDown() override {
    desk_.reset();
    platform_.reset();
    AppE2E::TearDown();
  }

  std::unique_ptr<Process> start(const std::string& name) {
    // The platform counts across runs: what this one reports comes after.
    ready_before_ = platform_->request_count("/__prete__/");
    Env env = app_env();
    env["DISPLAY"] = desk_->name();
    return std::make_unique<Process>(app_e2e::with_store(root_ / "store.crt", {app_e2e::kBinary}),
                                     env, root_ / name);
  }

  // The platform window once its page has loaded, with the keyboard.
  Window main_window(Process& app) {
    Window main = 0;
    EXPECT_TRUE(wait_until([&] {
      if (platform_->request_count("/__prete__/") == ready_before_) return false;
      for (Window window : desk_->shown(app.pid()))
        if (desk_->size(window) == app_e2e::kMainSize) main = window;
      return main != 0;
    })) << desk_->describe(app.pid())
        << app.err();
    if (main) focus(app, main);
    return main;
  }

  void focus(Process& app, Window window) {
    desk_->activate(window);
    EXPECT_TRUE(wait_until([&] { return desk_->active() == window; }))
        << desk_->describe(app.pid());
  }

  // Types and waits until the page holds `holds`.
  void type(Process& app, const std::string& text, const std::string& holds) {
    const std::size_t before = platform_->request_count("/__notes__/" + holds);
    desk_->type(text);
    EXPECT_TRUE(wait_until([&] {
      return platform_->request_count("/__notes__/" + holds) > before;
    })) << holds
        << "; " << reported() << desk_->describe(app.pid()) << app.err();
  }

  // What the pages reported holding, in order.
  std::string reported() {
    std::string text;
    for (const auto& request : platform_->requests())
      if (request.path.starts_with("/__notes__/")) text += "'" + request.path.substr(11) + "' ";
    return text;
  }

  // Waits for the page's question, which takes the keyboard, and answers it.
  void answer(Process& app, KeySym key) {
    Window question = 0;
    ASSERT_TRUE(wait_until([&] {
      const auto dialogs = desk_->shown(app.pid(), /*dialogs=*/true);
      if (dialogs.size() != 1) return false;
      question = dialogs.front();
      return desk_->active() == question;
    })) << "no question; "
        << desk_->describe(app.pid()) << app.err();
    desk_->key(key);
    EXPECT_TRUE(wait_until([&] { return desk_->shown(app.pid(), true).empty(); }))
        << desk_->describe(app.pid());
  }

  void quit_from_menu() {
    // As the desktop's menu of the application does it.
    Process quit({"gdbus", "call", "--session", "--dest", "org.zeva.notara.desktop",
                  "--object-path", "/org/zeva/notara/desktop", "--method",
                  "org.gtk.Actions.Activate", "std-quit", "[]", "{}"},
                 app_env(), root_ / "quit");
    EXPECT_EQ(quit.wait_exit(30s), 0) << quit.err();
  }

  test_https::TestPki pki_;
  std::unique_ptr<test_platform::TestPlatform> platform_;
  std::unique_ptr<app_e2e::ManagedDisplay> desk_;
  std::size_t ready_before_ = 0;
};

TEST_F(PageQuestion, EveryWayOutAsksThePageThatHoldsText) {
  struct Case {
    const char* name;
    std::function<void(Window main)> act;
    bool quits;  // else only the platform window closes
  };
  const std::vector<Case> cases{
      {"Ctrl+Q", [&](Window) { desk_->key(XK_q, {XK_Control_L}); }, true},
      {"« Quitter »", [&](Window) { quit_from_menu(); }, true},
      {"the frame's close button", [&](Window main) { desk_->close(main); }, false},
      {"Alt+F4", [&](Window) { desk_->key(XK_F4, {XK_Alt_L}); }, false},
      {"Ctrl+W", [&](Window) { desk_->key(XK_w, {XK_Control_L}); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string run = std::string("run ") + std::to_string(&c - cases.data());
    auto app = start(run);
    const Window main = main_window(*app);
    ASSERT_NE(main, 0u);
    type(*app, "compte rendu", "compte rendu");

    // Asked; staying keeps the same page, its text, and the program.
    c.act(main);
    answer(*app, XK_Escape);
    ASSERT_TRUE(app->running()) << app->err();
    EXPECT_EQ(desk_->shown(app->pid()), std::vector<Window>{main});
    focus(*app, main);
    type(*app, " suite", "compte rendu suite");

    // Asked again; leaving ends it as it always did.
    c.act(main);
    answer(*app, XK_Return);
    if (c.quits) {
      EXPECT_EQ(app->wait_exit(30s), 0) << desk_->describe(app->pid()) << app->err();
      continue;
    }
    Window local = 0;
    EXPECT_TRUE(wait_until([&] {
      const auto windows = desk_->shown(app->pid());
      if (windows.size() != 1 || desk_->size(windows.front()) != app_e2e::kLauncherSize)
        return false;
      local = windows.front();
      return true;
    })) << desk_->describe(app->pid());
    ASSERT_TRUE(app->running()) << app->err();
    // The launcher has no question to ask: it ends the program.
    desk_->close(local);
    EXPECT_EQ(app->wait_exit(30s), 0) << desk_->describe(app->pid()) << app->err();
  }
}

TEST_F(PageQuestion, NothingTypedQuitsWithoutAQuestion) {
  auto app = start("run");
  const Window main = main_window(*app);
  ASSERT_NE(main, 0u);
  desk_->key(XK_q, {XK_Control_L});
  // A question would wait for its answer: the program ends instead.
  EXPECT_EQ(app->wait_exit(30s), 0) << desk_->describe(app->pid()) << app->err();
}

TEST_F(PageQuestion, TheEndOfTheSessionWaitsForThePage) {
  app_e2e::SessionManager session(bus_->address());
  auto app = start("run");
  const Window main = main_window(*app);
  ASSERT_NE(main, 0u);
  // Other clients of the bus (the accessibility bus's launcher) register too.
  const std::string us = session.client("org.zeva.notara.desktop");
  ASSERT_NE(us, "");
  auto held = [&] { return session.count("Inhibit", us) - session.count("Uninhibit", us); };

  // Nothing typed: the session is not held back.
  session.query_end();
  ASSERT_TRUE(wait_until([&] { return session.count("EndSessionResponse", us) == 1; }));
  EXPECT_TRUE(wait_until([&] { return held() == 0; }));

  type(*app, "compte rendu", "compte rendu");
  // Held back while the page is asked; staying keeps it held.
  session.query_end();
  ASSERT_TRUE(wait_until([&] { return held() == 1; })) << app->err();
  for (const auto& call : session.calls()) {
    if (call.method != "Inhibit" || call.sender != us) continue;
    EXPECT_NE(call.arguments.find("'Une page de ZEVA Notara contient peut-être des "
                                  "modifications non enregistrées.', 1)"),
              std::string::npos)
        << call.arguments;
  }
  answer(*app, XK_Escape);
  focus(*app, main);
  type(*app, " suite", "compte rendu suite");
  EXPECT_EQ(held(), 1);

  // Asked again at the next attempt; leaving lets the session end.
  session.query_end();
  answer(*app, XK_Return);
  EXPECT_TRUE(wait_until([&] { return held() == 0; }));
  session.end();
  EXPECT_EQ(app->wait_exit(30s), 0) << app->err();
}

}  // namespace
