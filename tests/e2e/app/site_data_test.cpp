// The pages' data across restarts of the real program: a sign-in cookie and
// a service worker's copy of a page outlive the program; the copy opens by
// itself once the server is gone. The test platform's authority is trusted
// as an administrator would trust it, in a private copy of the system's
// store that only the program sees.

#include <filesystem>
#include <fstream>
#include <memory>

#include <gtest/gtest.h>

#include "process.h"
#include "test_platform.h"
#include "trust_store.h"
#include "x11.h"

namespace {

using app_e2e::Env;
using app_e2e::Process;
using app_e2e::wait_until;
using namespace std::chrono_literals;

const std::string kBinary = ZEVA_BINARY;
const std::string kPageTitle = "Seances gardees";

// A sign-in as the platform would keep it.
constexpr std::string_view kSignIn =
    "if (!document.cookie.includes('zeva-session=')) "
    "document.cookie = 'zeva-session=s3ance; Max-Age=86400; Path=/; Secure; SameSite=Lax';";

class SiteData : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "site-data-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    for (const char* dir : {"home", "pki", "config/org.zeva.notara.desktop"})
      std::filesystem::create_directories(root_ / dir);

    pki_ = test_https::TestPki::create(root_ / "pki", "platform");
    app_e2e::write_store_trusting(root_ / "ca-certificates.crt", pki_.ca_cert);
    bus_ = std::make_unique<app_e2e::SessionBus>(root_ / "bus");
  }

  void TearDown() override {
    bus_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }

  void start_platform() {
    platform_ = std::make_unique<test_platform::TestPlatform>(pki_);
    platform_->serve_offline_worker();
    platform_->set_page_script(std::string(kSignIn) +
                               std::string(test_platform::kRegisterOfflineWorker));
    platform_->set_title("/notara/", kPageTitle);
  }

  // A saved server the launcher opens by itself.
  void save_server(const std::string& address) {
    std::ofstream(root_ / "config/org.zeva.notara.desktop/desktop-settings.json")
        << R"({"version": 1, "active": ")" << address << R"(", "auto_open": true,
               "servers": [{"url": ")"
        << address << R"(", "label": "Test"}]})";
  }

  Env app_env(const std::filesystem::path& data_home) const {
    Env env = app_e2e::current_env();
    env["XDG_CONFIG_HOME"] = (root_ / "config").string();
    env["HOME"] = (root_ / "home").string();
    env["XDG_DATA_HOME"] = data_home.string();
    env["XDG_CACHE_HOME"] = (root_ / "cache").string();
    env["DBUS_SESSION_BUS_ADDRESS"] = bus_->address();
    env["NO_AT_BRIDGE"] = "1";
    env.erase("ZEVA_APP_URL");
    return env;
  }

  // The program seeing the test authority in the system's store.
  std::unique_ptr<Process> launch(const std::string& name) {
    return std::make_unique<Process>(app_e2e::with_store(root_ / "ca-certificates.crt", {kBinary}),
                                     app_env(data_home_), root_ / name);
  }

  // The shown window titled `title`, once there is one.
  Window window_titled(Process& app, const std::string& title) {
    Window found = 0;
    wait_until([&] {
      for (Window w : display_.viewable(app.pid()))
        if (display_.title(w) == title) found = w;
      return found != 0;
    });
    return found;
  }

  std::string titles(Process& app) {
    std::string text;
    for (Window w : display_.viewable(app.pid())) text += "'" + display_.title(w) + "' ";
    return text + "\n" + app.err();
  }

  // Closes every window: the program then ends by itself.
  void close_all(Process& app) {
    for (Window w : display_.viewable(app.pid())) display_.request_close(w);
    wait_until([&] {
      for (Window w : display_.viewable(app.pid())) display_.request_close(w);
      return !app.running();
    });
    EXPECT_EQ(app.wait_exit(1s), 0) << app.err();
  }

  std::filesystem::path root_;
  std::filesystem::path data_home_ = std::filesystem::path();
  test_https::TestPki pki_;
  std::unique_ptr<test_platform::TestPlatform> platform_;
  std::unique_ptr<app_e2e::SessionBus> bus_;
  app_e2e::Display display_;
};

TEST_F(SiteData, SignInAndOfflineCopyOutliveRestarts) {
  data_home_ = root_ / "data";
  start_platform();
  save_server(platform_->base_url());
  const std::string shown = kPageTitle + " — ZEVA Notara";

  // First run: the page signs in and its worker keeps a copy.
  {
    auto app = launch("first");
    ASSERT_NE(window_titled(*app, shown), 0u) << titles(*app);
    ASSERT_TRUE(wait_until([&] {
      return platform_->request_count(test_platform::kWorkerKeptPath) > 0;
    })) << app->err();
    close_all(*app);
  }
  EXPECT_TRUE(std::filesystem::exists(data_home_ / "org.zeva.notara.desktop" / "cookies.sqlite"));

  // Second run: the server sees the sign-in again.
  {
    const auto seen_before = platform_->requests().size();
    auto app = launch("second");
    ASSERT_NE(window_titled(*app, shown), 0u) << titles(*app);
    bool signed_in = false;
    const auto requests = platform_->requests();
    for (std::size_t i = seen_before; i < requests.size(); ++i) {
      const auto cookie = requests[i].headers.find("Cookie");
      if (requests[i].path == "/notara/" && cookie != requests[i].headers.end() &&
          cookie->second.find("zeva-session=s3ance") != std::string::npos)
        signed_in = true;
    }
    EXPECT_TRUE(signed_in);
    close_all(*app);
  }

  // Third run, the server gone: the launcher's check fails and the platform
  // opens by itself on the copy its worker kept.
  platform_.reset();
  {
    auto app = launch("third");
    EXPECT_NE(window_titled(*app, shown), 0u) << titles(*app);
    close_all(*app);
  }
}

TEST_F(SiteData, AnUnwritableDataFolderLeavesTheProgramRunningOnMemory) {
  // A file where the data folder should be: not even root can write there.
  data_home_ = root_ / "data-is-a-file";
  std::ofstream(data_home_) << "not a folder";
  start_platform();
  save_server(platform_->base_url());

  auto app = launch("unwritable");
  EXPECT_NE(window_titled(*app, kPageTitle + " — ZEVA Notara"), 0u) << titles(*app);
  EXPECT_TRUE(app->running());
  close_all(*app);
}

}  // namespace
