// The desktop's settings portal floods the real program with changes: the
// program keeps answering at once and ends on the desktop's last word.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include <gio/gio.h>
#include <gtest/gtest.h>

#include "app_fixture.h"
#include "settings_portal.h"

namespace {

using app_e2e::AppE2E;
using test_process::wait_until;
using webview::gtk::testing::SettingsPortal;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The launcher's background, light and dark.
constexpr unsigned long kLight = 0xf5f7fa;
constexpr unsigned long kDark = 0x0f111a;

// The portal answers its calls from a thread and main loop of its own: this
// test's thread only waits.
class PortalThread {
 public:
  PortalThread(std::map<std::string, std::uint32_t> values, std::string address) {
    thread_ = std::thread([this, values = std::move(values), address = std::move(address)] {
      GMainContext* context = g_main_context_new();
      g_main_context_push_thread_default(context);
      loop_ = g_main_loop_new(context, FALSE);
      {
        SettingsPortal portal(values, address);
        {
          std::lock_guard lock(mutex_);
          portal_ = &portal;
        }
        ready_.notify_all();
        g_main_loop_run(loop_);
        std::lock_guard lock(mutex_);
        portal_ = nullptr;
      }
      g_main_loop_unref(loop_);
      g_main_context_pop_thread_default(context);
      g_main_context_unref(context);
    });
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [this] { return portal_ != nullptr; });
  }
  ~PortalThread() {
    g_main_loop_quit(loop_);
    thread_.join();
  }
  PortalThread(const PortalThread&) = delete;
  PortalThread& operator=(const PortalThread&) = delete;

  SettingsPortal& operator*() { return *portal_; }
  SettingsPortal* operator->() { return portal_; }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  SettingsPortal* portal_ = nullptr;
  GMainLoop* loop_ = nullptr;
  std::thread thread_;
};

class DesktopSignals : public AppE2E {
 protected:
  // The launcher's background, away from its text and pictures.
  std::optional<unsigned long> background(Window window) {
    const auto [width, height] = display_.size(window);
    return display_.pixel(window, width - 12, height - 8);
  }
};

TEST_F(DesktopSignals, AFloodOfSettingChangesLeavesTheProgramAnsweringOnTheLastValue) {
  PortalThread portal({{"color-scheme", 2}, {"contrast", 0}}, bus_->address());
  ASSERT_TRUE(wait_until([&] { return portal->owned(); }, 30s));
  auto app = launch();
  const Window local = single_shown_window(*app);
  ASSERT_NE(local, 0u);
  ASSERT_TRUE(wait_until([&] { return portal->reads() >= 2 && background(local) == kLight; }))
      << "background " << std::hex << background(local).value_or(0);

  // A thousand changes, light and dark in turn, as fast as the bus takes
  // them; the last one asks for dark.
  constexpr int kChanges = 1000;
  for (int i = 1; i <= kChanges; ++i) portal->announce("color-scheme", i % 2 == 0 ? 1 : 2);
  portal->flush();
  const auto flooded = Clock::now();

  // The program answers a call it handles on its main loop, behind the
  // whole flood on the bus, within a second.
  GError* raw_error = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(portal->connection(), "org.zeva.notara.desktop",
                                                "/org/zeva/notara/desktop", "org.gtk.Actions",
                                                "List", nullptr, G_VARIANT_TYPE("(as)"),
                                                G_DBUS_CALL_FLAGS_NONE, 1000, nullptr, &raw_error);
  const auto answered = Clock::now() - flooded;
  if (reply) g_variant_unref(reply);
  EXPECT_NE(reply, nullptr)
      << (raw_error ? raw_error->message : "") << " after "
      << std::chrono::duration_cast<std::chrono::milliseconds>(answered).count() << " ms";
  if (raw_error) g_error_free(raw_error);

  EXPECT_TRUE(wait_until([&] { return background(local) == kDark; }, 10s))
      << "background " << std::hex << background(local).value_or(0);
  EXPECT_TRUE(app->running()) << app->err();
}

}  // namespace
