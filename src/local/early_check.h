// The check of the active server begun at start-up for the automatic opening,
// before the launcher has loaded and asked for it. The launcher's first
// check_active of that server takes its outcome instead of probing again.
#pragma once

#include <expected>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "probe/probe.h"

namespace local::detail {

class EarlyCheck {
 public:
  // The diagnostic, or the sentence check_active rejects with.
  using Outcome = std::expected<probe::Diagnostic, std::string>;
  using Waiter = std::function<void(const Outcome&)>;

  // The check of `canonical` has started. Only the first call counts.
  bool begin(const std::string& canonical);
  // The check has ended: its waiter gets the outcome now, or when it joins.
  void finish(Outcome outcome);
  // For the first check_active after start-up only: takes the check when it
  // was begun for `canonical`, and `waiter` gets the outcome when the check
  // ends (at once if it has). False otherwise: none begun, a later call, or
  // another server (the check is then left unused).
  bool join(const std::string& canonical, Waiter waiter);

 private:
  std::mutex mutex_;
  std::optional<std::string> address_;
  bool taken_ = false;
  std::optional<Outcome> outcome_;
  Waiter waiter_;
};

}  // namespace local::detail
