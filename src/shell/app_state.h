// The application state: one per process, alive until it ends.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

#include "settings/settings.h"
#include "sync/guarded.h"

namespace shell {

struct AppState {
  std::filesystem::path config_dir;
  settings::SettingsLock settings;
  std::atomic<uint64_t> popup_counter{0};
  // Download → file name shown to the user, between start and finish. Keyed
  // by download, not address: downloads of one address at once each keep
  // their own name.
  locking::Guarded<std::map<uint64_t, std::string>> downloads;

  AppState(std::filesystem::path dir, settings::Settings initial)
      : config_dir(std::move(dir)), settings(std::move(initial)) {}
};

}  // namespace shell
