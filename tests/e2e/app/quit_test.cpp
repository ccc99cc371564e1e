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

#include "app_fixture.h"

namespace {

using app_e2e::AppE2E;
using app_e2e::wait_until;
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
      std::this_thread::sleep_for(200ms);
    }
    ASSERT_TRUE(app->running()) << app->err();

    display_.request_close(local);

    EXPECT_TRUE(wait_until([&] { return shown(*app).empty(); }, 2s))
        << display_.describe(app->pid());
    EXPECT_EQ(app->wait_exit(2s), 0) << app->err();
    std::filesystem::remove_all(root_ / "installation");
  }
}

}  // namespace
