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
  // Download URL → file name shown to the user, between start and finish.
  locking::Guarded<std::map<std::string, std::string>> downloads;

  AppState(std::filesystem::path dir, settings::Settings initial)
      : config_dir(std::move(dir)), settings(std::move(initial)) {}
};

}  // namespace shell
