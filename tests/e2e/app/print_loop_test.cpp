// A platform page that prints in a loop without a click, in the real
// program: one print dialog at a time, and Ctrl+Q, pressed on the keyboard
// in that dialog, still ends the program.
#include <filesystem>
#include <fstream>
#include <memory>

#include <gtest/gtest.h>

// Before the X headers, whose macros clash with the test server's names.
#include "process.h"
#include "test_platform.h"
#include "trust_store.h"

#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include "x_display.h"

namespace {

using test_process::Env;
using test_process::Process;
using test_process::wait_until;
using namespace std::chrono_literals;

const std::string kBinary = ZEVA_BINARY;
// The platform window's inner size, by default.
const std::pair<int, int> kMainSize{1440, 920};
constexpr std::string_view kAskedPath = "/notara/impression-demandee/";

class PrintLoop : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "print-loop-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    for (const char* dir : {"home", "pki", "config/org.zeva.notara.desktop"})
      std::filesystem::create_directories(root_ / dir);
    pki_ = test_https::TestPki::create(root_ / "pki", "platform");
    app_e2e::write_store_trusting(root_ / "ca-certificates.crt", pki_.ca_cert);
    bus_ = std::make_unique<test_process::SessionBus>(root_ / "bus");
    platform_ = std::make_unique<test_platform::TestPlatform>(pki_);
    // Every 50 ms from a second after load: a request the test counts,
    // then print().
    platform_->set_page_script(
        "addEventListener('load', () => setTimeout(() => setInterval(() => {"
        " fetch('" +
        std::string(kAskedPath) + "'); print(); }, 50), 1000));");
    std::ofstream(root_ / "config/org.zeva.notara.desktop/desktop-settings.json")
        << R"({"version": 1, "active": ")" << platform_->base_url()
        << R"(", "auto_open": true, "servers": [{"url": ")" << platform_->base_url()
        << R"(", "label": "Test"}]})";
  }

  void TearDown() override {
    platform_.reset();
    bus_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }

  std::unique_ptr<Process> launch() {
    Env env = test_process::current_env();
    env["XDG_CONFIG_HOME"] = (root_ / "config").string();
    env["HOME"] = (root_ / "home").string();
    env["XDG_DATA_HOME"] = (root_ / "data").string();
    env["XDG_CACHE_HOME"] = (root_ / "cache").string();
    env["DBUS_SESSION_BUS_ADDRESS"] = bus_->address();
    env["NO_AT_BRIDGE"] = "1";
    env.erase("ZEVA_APP_URL");
    return std::make_unique<Process>(app_e2e::with_store(root_ / "ca-certificates.crt", {kBinary}),
                                     env, root_ / "app");
  }

  // A key pressed and released on the keyboard, with Control held, into
  // the window that has the keyboard's focus.
  void press_ctrl(::Display* x, KeySym key) {
    const KeyCode control = XKeysymToKeycode(x, XK_Control_L);
    const KeyCode code = XKeysymToKeycode(x, key);
    XTestFakeKeyEvent(x, control, True, CurrentTime);
    XTestFakeKeyEvent(x, code, True, CurrentTime);
    XTestFakeKeyEvent(x, code, False, CurrentTime);
    XTestFakeKeyEvent(x, control, False, CurrentTime);
    XFlush(x);
  }

  std::filesystem::path root_;
  test_https::TestPki pki_;
  std::unique_ptr<test_process::SessionBus> bus_;
  std::unique_ptr<test_platform::TestPlatform> platform_;
  test_x11::Display display_;
};

TEST_F(PrintLoop, OneDialogAtATimeAndCtrlQStillQuits) {
  auto app = launch();
  // The platform window, alone on screen before the page starts printing.
  Window main = 0;
  ASSERT_TRUE(wait_until([&] {
    const auto shown = display_.viewable(app->pid());
    if (shown.size() == 1 && display_.size(shown[0]) == kMainSize) main = shown[0];
    return main != 0;
  })) << display_.describe(app->pid())
      << app->err();

  // The print dialog, over the page: the only other window shown.
  Window dialog = 0;
  ASSERT_TRUE(wait_until([&] {
    for (Window w : display_.viewable(app->pid()))
      if (w != main) dialog = w;
    return dialog != 0;
  })) << display_.describe(app->pid())
      << app->err();
  // The page keeps asking; still that one dialog.
  const std::size_t asked = platform_->request_count(kAskedPath);
  ASSERT_TRUE(wait_until([&] { return platform_->request_count(kAskedPath) >= asked + 20; }));
  EXPECT_EQ(display_.viewable(app->pid()), (std::vector<Window>{main, dialog}))
      << display_.describe(app->pid());

  // Ctrl+Q on the keyboard, in the dialog.
  ::Display* x = XOpenDisplay(nullptr);
  ASSERT_NE(x, nullptr);
  XSetInputFocus(x, dialog, RevertToParent, CurrentTime);
  XSync(x, False);
  press_ctrl(x, XK_q);
  XCloseDisplay(x);
  EXPECT_EQ(app->wait_exit(30s), 0) << display_.describe(app->pid()) << app->err();
}

}  // namespace
