// The settings record and its file "desktop-settings.json".
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "sync/guarded.h"
#include "url/url.h"

namespace settings {

struct ServerProfile {
  std::string url;
  std::string label;
  uint64_t last_ok = 0;
  uint64_t last_latency_ms = 0;
  uint64_t last_opened = 0;
  bool operator==(const ServerProfile&) const = default;
};

struct WindowState {
  double width = 1440.0;
  double height = 920.0;
  bool maximized = false;
  double zoom = 1.0;
  bool operator==(const WindowState&) const = default;
};

struct Settings {
  uint32_t version = 1;
  std::string active;
  bool auto_open = true;
  std::vector<ServerProfile> servers;
  WindowState window;
  bool operator==(const Settings&) const = default;
};

// The in-memory record behind the settings lock.
using SettingsLock = locking::Guarded<Settings>;

inline constexpr std::string_view kSettingsFile = "desktop-settings.json";
inline constexpr std::string_view kSettingsTmpFile = "desktop-settings.json.tmp";
inline constexpr std::string_view kLockBroken = "Réglages indisponibles.";

// Reads config_dir/desktop-settings.json; defaults on any problem. Never fails.
Settings load_settings(const std::filesystem::path& config_dir);

// Makes `active` name an existing profile (or empty) and sets version 1.
void repair_active(Settings& settings);

// The file text exactly as written (two-space layout, no final newline).
std::expected<std::string, std::string> serialize_settings(const Settings& settings);

// Writes through desktop-settings.json.tmp and a rename. Caller holds the lock.
std::expected<void, std::string> save_settings(const std::filesystem::path& config_dir,
                                               const Settings& settings);

// A copy under the lock; the default settings when the lock is broken.
Settings settings_snapshot(SettingsLock& lock);

// The canonical active address, or "Aucun serveur n’est encore configuré." /
// the message of normalize_address.
std::expected<url::Url, std::string> active_address(const Settings& settings);

// Whole seconds since the Unix epoch from the wall clock; 0 before the epoch.
uint64_t unix_now();

}  // namespace settings
