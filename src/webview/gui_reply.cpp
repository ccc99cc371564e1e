#include "webview/gui_reply.h"

#include <atomic>

namespace webview {
namespace {

void deliver_to(const std::weak_ptr<ReplyTargets>& targets, uint64_t id,
                const ReplyOutcome& outcome) {
  // The table is gone with its backend: its targets were released then.
  if (const auto table = targets.lock()) table->deliver(id, outcome);
}

class GuiReply final : public Reply {
 public:
  GuiReply(const std::shared_ptr<ReplyTargets>& targets, uint64_t id)
      : gui_(targets->gui()), targets_(targets), id_(id) {}
  ~GuiReply() override { complete(std::string(kNoAnswer)); }

  void resolve(nlohmann::ordered_json value) override { complete(std::move(value)); }
  void reject(std::string message) override { complete(std::move(message)); }

 private:
  void complete(ReplyOutcome outcome) {
    if (completed_.exchange(true)) return;
    if (std::this_thread::get_id() == gui_.id) {
      deliver_to(targets_, id_, outcome);
      return;
    }
    // Plain data only crosses: the number, the outcome and a weak handle,
    // whose last copy may go on either thread without releasing the table.
    gui_.post([targets = targets_, id = id_, outcome = std::move(outcome)] {
      deliver_to(targets, id, outcome);
    });
  }

  const GuiThread gui_;
  const std::weak_ptr<ReplyTargets> targets_;
  const uint64_t id_;
  std::atomic<bool> completed_{false};
};

}  // namespace

uint64_t ReplyTargets::add(std::unique_ptr<ReplyTarget> target) {
  const uint64_t id = ++next_id_;
  targets_.emplace(id, std::move(target));
  return id;
}

void ReplyTargets::deliver(uint64_t id, const ReplyOutcome& outcome) {
  const auto found = targets_.find(id);
  if (found == targets_.end()) return;
  // Out of the table first: delivering may run page code that calls again.
  const std::unique_ptr<ReplyTarget> target = std::move(found->second);
  targets_.erase(found);
  target->deliver(outcome);
}

ReplyPtr make_gui_reply(const std::shared_ptr<ReplyTargets>& targets,
                        std::unique_ptr<ReplyTarget> target) {
  const uint64_t id = targets->add(std::move(target));
  return std::make_shared<GuiReply>(targets, id);
}

}  // namespace webview
