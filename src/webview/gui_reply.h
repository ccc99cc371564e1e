// Replies whose page end lives on the GUI thread (for WebKit, a script message
// reply and its JavaScript context). Commands complete them from any thread,
// yet the engine objects never leave the GUI thread, not even for their last
// release: they stay in a table that only the GUI thread touches, and a reply
// holds nothing but their number and a weak handle on that table.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <variant>

#include "webview/commands.h"

namespace webview {

using ReplyOutcome = std::variant<nlohmann::ordered_json, std::string>;  // value or error text

// What a command that dropped its reply unanswered tells the page.
inline constexpr std::string_view kNoAnswer = "La commande n’a pas répondu.";

// The engine end of one reply. Created, used and destroyed on the GUI thread.
class ReplyTarget {
 public:
  virtual ~ReplyTarget() = default;
  virtual void deliver(const ReplyOutcome& outcome) = 0;
};

// How any thread reaches the GUI thread. `post` must hold no engine object.
struct GuiThread {
  std::thread::id id;
  std::function<void(std::function<void()>)> post;
};

// The targets still awaited. Owned, used and destroyed on the GUI thread only;
// destroying it releases the targets that were never completed.
class ReplyTargets {
 public:
  explicit ReplyTargets(GuiThread gui) : gui_(std::move(gui)) {}
  ReplyTargets(const ReplyTargets&) = delete;
  ReplyTargets& operator=(const ReplyTargets&) = delete;

  const GuiThread& gui() const { return gui_; }
  uint64_t add(std::unique_ptr<ReplyTarget> target);
  // Delivers and releases the target, if it is still awaited.
  void deliver(uint64_t id, const ReplyOutcome& outcome);
  std::size_t size() const { return targets_.size(); }

 private:
  GuiThread gui_;
  uint64_t next_id_ = 0;
  std::map<uint64_t, std::unique_ptr<ReplyTarget>> targets_;
};

// A reply bound to `target`, to be completed once from any thread; dropped
// unanswered, it rejects with kNoAnswer. Call on the GUI thread.
ReplyPtr make_gui_reply(const std::shared_ptr<ReplyTargets>& targets,
                        std::unique_ptr<ReplyTarget> target);

}  // namespace webview
