// Adoption of the server address of an older installation.
#pragma once

#include <filesystem>
#include <optional>

#include "settings/config_dir.h"
#include "settings/settings.h"

namespace app {

inline constexpr std::string_view kLegacyFile = "server-url.txt";
inline constexpr std::string_view kLegacyEnv = "ZEVA_APP_URL";

// The profile for the legacy address: config_dir/server-url.txt when it can be
// read as UTF-8 text, otherwise $ZEVA_APP_URL. None when neither gives an
// address that normalises; a file that can be read but holds a bad address
// ends the search (the variable is not consulted then).
std::optional<settings::ServerProfile> migrate_legacy(const std::filesystem::path& config_dir,
                                                      const settings::EnvLookup& getenv);

// The settings the application starts with: loaded, completed from the legacy
// sources when they hold no server, and repaired. Writes nothing. Without
// `read_folder` nothing of the folder is read (another account's folder):
// only the environment may give a server.
settings::Settings startup_settings(const std::filesystem::path& config_dir,
                                    const settings::EnvLookup& getenv, bool read_folder = true);

}  // namespace app
