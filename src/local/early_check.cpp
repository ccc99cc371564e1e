#include "local/early_check.h"

#include <utility>

#include "local/handlers.h"
#include "local/local.h"
#include "settings/settings.h"
#include "webview/app.h"

namespace local {
namespace detail {

bool EarlyCheck::begin(const std::string& canonical) {
  std::lock_guard lock(mutex_);
  if (address_) return false;
  address_ = canonical;
  return true;
}

void EarlyCheck::finish(Outcome outcome) {
  Waiter waiter;
  {
    std::lock_guard lock(mutex_);
    if (outcome_) return;
    outcome_ = std::move(outcome);
    waiter = std::move(waiter_);
  }
  // Outside the lock: the waiter answers the page.
  if (waiter) waiter(*outcome_);
}

bool EarlyCheck::join(const std::string& canonical, Waiter waiter) {
  std::optional<Outcome> ended;
  {
    std::lock_guard lock(mutex_);
    if (!address_ || taken_) return false;
    // Only the screen's first check may take it: later ones probe afresh.
    taken_ = true;
    if (*address_ != canonical) return false;
    if (!outcome_) {
      waiter_ = std::move(waiter);
      return true;
    }
    ended = outcome_;
  }
  waiter(*ended);
  return true;
}

}  // namespace detail

AutoOpenCheck::AutoOpenCheck(detail::EnvPtr env) : env_(std::move(env)) {}

std::optional<url::Url> AutoOpenCheck::start() const {
  const settings::Settings snapshot = settings::settings_snapshot(env_->context.state.settings);
  if (!snapshot.auto_open) return std::nullopt;
  const auto address = settings::active_address(snapshot);
  if (!address || !env_->early_check->begin(address->href())) return std::nullopt;
  env_->context.app.run_task([env = env_, address = *address] {
    detail::EarlyCheck::Outcome outcome = std::unexpected(std::string(detail::kInterrupted));
    try {
      outcome = detail::check_and_record(env, address);
    } catch (const std::exception&) {
      // As in check_active: the page still gets an answer.
    }
    env->early_check->finish(std::move(outcome));
  });
  return *address;
}

}  // namespace local
