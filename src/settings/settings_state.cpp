#include <algorithm>
#include <chrono>

#include "settings/address.h"
#include "settings/settings.h"

namespace settings {

void repair_active(Settings& settings) {
  const bool names_profile = std::ranges::any_of(
      settings.servers,
      [&](const ServerProfile& profile) { return profile.url == settings.active; });
  if (!names_profile)
    settings.active = settings.servers.empty() ? "" : settings.servers.front().url;
  settings.version = 1;
}

Settings settings_snapshot(SettingsLock& lock) {
  try {
    auto guard = lock.lock();
    if (!guard) return Settings{};
    // A copy that runs out of memory changes nothing: catch it while the
    // guard is alive, so the lock does not take it for a half-done change.
    try {
      return **guard;
    } catch (const std::exception&) {
      return Settings{};
    }
  } catch (const std::exception&) {
    return Settings{};
  }
}

std::expected<url::Url, std::string> active_address(const Settings& settings) {
  if (settings.active.empty())
    return std::unexpected(std::string("Aucun serveur n’est encore configuré."));
  return normalize_address(settings.active);
}

uint64_t unix_now() {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since_epoch).count();
  return seconds > 0 ? static_cast<uint64_t>(seconds) : 0;
}

}  // namespace settings
