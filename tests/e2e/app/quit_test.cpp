// Quitting the real program while work runs in the background: the windows
// leave the screen and the process ends at once, whatever still waits.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

// Before the X headers, whose macros clash with the test server's names.
#include "test_pki.h"
#include "test_platform.h"

#include "app_fixture.h"
#include "trust_store.h"

namespace {

using app_e2e::AppE2E;
using test_process::Env;
using test_process::Process;
using test_process::wait_until;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Accepts connections and never says a word: a client waits on it until its
// own time limit.
class SilentServer {
 public:
  SilentServer() {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        listen(listener_, 16) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      throw std::runtime_error("no listening socket");
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] {
      while (!stop_) {
        pollfd ready{listener_, POLLIN, 0};
        if (poll(&ready, 1, 100) <= 0) continue;
        const int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        std::lock_guard lock(mutex_);
        clients_.push_back(client);
        accepted_.push_back(Clock::now());
      }
    });
  }
  ~SilentServer() {
    stop_ = true;
    thread_.join();
    for (int client : clients_) close(client);
    close(listener_);
  }
  SilentServer(const SilentServer&) = delete;
  SilentServer& operator=(const SilentServer&) = delete;

  std::string url() const { return "https://127.0.0.1:" + std::to_string(port_) + "/"; }

  // Whether a connection arrived at or after `since`.
  bool connected_since(Clock::time_point since) {
    std::lock_guard lock(mutex_);
    for (const auto& at : accepted_)
      if (at >= since) return true;
    return false;
  }

 private:
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::mutex mutex_;
  std::vector<int> clients_;
  std::vector<Clock::time_point> accepted_;
};

class Quit : public AppE2E {
 protected:
  // The program as a per-user installation makes it: in a folder of its own
  // with the installation marker, so that it checks for updates at start.
  std::string installed_program() {
    const auto bin = root_ / "installation" / "bin";
    std::filesystem::create_directories(bin);
    std::ofstream(root_ / "installation" / ".zeva-notara-installation")
        << "org.zeva.notara.desktop\n";
    std::error_code error;
    std::filesystem::create_hard_link(app_e2e::kBinary, bin / "zeva-notara", error);
    if (error) std::filesystem::copy_file(app_e2e::kBinary, bin / "zeva-notara");
    return (bin / "zeva-notara").string();
  }
};

TEST_F(Quit, ClosingTheLastWindowEndsAtOnceWhateverWaitsInTheBackground) {
  struct Case {
    const char* name;
    bool during_update_check;  // else before the start-up check begins
  };
  for (const Case& c : {Case{"while the update check waits on a silent server", true},
                        Case{"before the start-up check", false}}) {
    SCOPED_TRACE(c.name);
    SilentServer server;
    // The silent server is the active one, so the update check asks it.
    save_settings(server.url());
    const auto started = Clock::now();
    auto app = launch({}, c.name, installed_program());
    const Window local = single_shown_window(*app);
    ASSERT_NE(local, 0u);
    if (c.during_update_check) {
      // The update check starts 8 s after start.
      ASSERT_TRUE(wait_until([&] { return server.connected_since(started + 8s); }, 30s))
          << app->err();
    }
    ASSERT_TRUE(app->running()) << app->err();

    display_.request_close(local);

    EXPECT_TRUE(wait_until([&] { return shown(*app).empty(); }, 2s))
        << display_.describe(app->pid());
    EXPECT_EQ(app->wait_exit(2s), 0) << app->err();
    std::filesystem::remove_all(root_ / "installation");
  }
}

TEST_F(Quit, DownloadsUnderWayEndWithTheProgramAndLeaveNothingHalfWritten) {
  std::filesystem::create_directories(root_ / "pki");
  const auto pki = test_https::TestPki::create(root_ / "pki", "platform");
  test_platform::TestPlatform platform(pki);
  // The page starts, once, a download that stalls halfway.
  platform.set_page_script(
      "if (!sessionStorage.getItem('lent')) { sessionStorage.setItem('lent', '1');"
      " addEventListener('load', () => __platform.follow('/media/telechargements/lent.bin')); }");
  save_settings(platform.base_url(), /*auto_open=*/true);
  app_e2e::write_store_trusting(root_ / "store.crt", pki.ca_cert);
  const auto downloads = root_ / "home" / "Downloads";

  struct Case {
    const char* name;
    bool from_menu;  // else every window is closed
  };
  for (const Case& c : {Case{"« Quitter » while the platform window shows", true},
                        Case{"the last window closed", false}}) {
    SCOPED_TRACE(c.name);
    Process app(app_e2e::with_store(root_ / "store.crt", {app_e2e::kBinary}), app_env(),
                root_ / c.name);
    std::error_code error;
    // Under way: part of the body is in the engine's in-progress file.
    ASSERT_TRUE(wait_until([&] {
      const auto size = std::filesystem::file_size(downloads / "lent.bin.wkdownload", error);
      return !error && size > 0;
    })) << app.err()
        << platform.request_count("/media/telechargements/lent.bin");
    ASSERT_TRUE(wait_until([&] {
      for (Window window : shown(app))
        if (display_.size(window) == app_e2e::kMainSize) return true;
      return false;
    })) << display_.describe(app.pid())
        << app.err();
    ASSERT_TRUE(app.running()) << app.err();

    if (c.from_menu) {
      // As the desktop's menu of the application does it.
      Env env = app_env();
      Process quit({"gdbus", "call", "--session", "--dest", "org.zeva.notara.desktop",
                    "--object-path", "/org/zeva/notara/desktop", "--method",
                    "org.gtk.Actions.Activate", "std-quit", "[]", "{}"},
                   env, root_ / "quit");
      EXPECT_EQ(quit.wait_exit(10s), 0) << quit.err();
    } else {
      // Closing the platform window brings the launcher back; closing that
      // one too ends the program.
      ASSERT_TRUE(wait_until(
          [&] {
            const auto windows = shown(app);
            for (Window window : windows) display_.request_close(window);
            return windows.empty();
          },
          10s))
          << display_.describe(app.pid());
    }

    EXPECT_EQ(app.wait_exit(2s), 0) << display_.describe(app.pid()) << app.err();
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(downloads, error))
      left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{});
  }
}

}  // namespace
