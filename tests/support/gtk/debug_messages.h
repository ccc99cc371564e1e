// The program's debug messages (log domain "zeva-notara"), caught while an
// object of this class lives, whatever G_MESSAGES_DEBUG says. Tests wait on
// them for decisions that leave nothing else to see, such as a navigation
// the window refused.
#pragma once

#include <glib.h>

#include <chrono>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace webview::gtk::testing {

class DebugMessages {
 public:
  DebugMessages();
  ~DebugMessages();
  DebugMessages(const DebugMessages&) = delete;
  DebugMessages& operator=(const DebugMessages&) = delete;

  // Every message so far, oldest first (messages come from any thread).
  std::vector<std::string> all() const;
  bool contains(std::string_view text) const;
  // Runs the main loop until a message is exactly `text`.
  bool wait_for(std::string_view text,
                std::chrono::milliseconds timeout = std::chrono::seconds(20));

  // The message the web view writes when it has decided a navigation.
  static std::string navigation(std::string_view window, std::string_view href, bool allowed);

 private:
  static void on_message(const gchar* domain, GLogLevelFlags level, const gchar* text,
                         gpointer self);

  mutable std::mutex mutex_;
  std::vector<std::string> messages_;
  guint handler_ = 0;
};

}  // namespace webview::gtk::testing
