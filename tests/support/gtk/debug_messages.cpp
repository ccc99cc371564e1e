/*
 * Collects log messages from the program's domain through a GLib log handler installed by the
 * constructor and removed by the destructor. Messages can arrive from any thread, so the handler
 * and every reader share one mutex. wait_for polls contains through the harness main loop.
 */
#include "debug_messages.h"

#include <algorithm>

#include "harness.h"
#include "logging/debug_log.h"

namespace webview::gtk::testing {

namespace {
// A static string so that the domain pointer given to g_log_set_handler and g_log_remove_handler
// stays valid.
const std::string kDomain(logging::kLogDomain);
}  // namespace

DebugMessages::DebugMessages()
    : handler_(g_log_set_handler(
          kDomain.c_str(),
          static_cast<GLogLevelFlags>(G_LOG_LEVEL_DEBUG | G_LOG_FLAG_FATAL | G_LOG_FLAG_RECURSION),
          &DebugMessages::on_message, this)) {}

DebugMessages::~DebugMessages() {
  g_log_remove_handler(kDomain.c_str(), handler_);
}

void DebugMessages::on_message(const gchar* domain, GLogLevelFlags level, const gchar* text,
                               gpointer self) {
  auto& messages = *static_cast<DebugMessages*>(self);
  {
    const std::lock_guard lock(messages.mutex_);
    // A null text is stored as an empty message.
    messages.messages_.emplace_back(text ? text : "");
  }
  // Still shown as usual when G_MESSAGES_DEBUG asks for them.
  g_log_default_handler(domain, level, text, nullptr);
}

std::vector<std::string> DebugMessages::all() const {
  const std::lock_guard lock(mutex_);
  return messages_;
}

bool DebugMessages::contains(std::string_view text) const {
  const std::lock_guard lock(mutex_);
  // Only whole messages match. A message that merely contains the text does not count.
  return std::ranges::find(messages_, text) != messages_.end();
}

bool DebugMessages::wait_for(std::string_view text, std::chrono::milliseconds timeout) {
  return run_until([&] { return contains(text); }, timeout);
}

std::string DebugMessages::navigation(std::string_view window, std::string_view href,
                                      bool allowed) {
  // For example, ("main", "/a", false) gives "navigation refused in main: /a".
  return std::string(allowed ? "navigation allowed in " : "navigation refused in ") +
         std::string(window) + ": " + std::string(href);
}

}  // namespace webview::gtk::testing
