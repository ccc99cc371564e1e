// Where the settings file lives on this system.
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace settings {

// Reads one environment variable; null when it is not set.
using EnvLookup = std::function<const char*(const char*)>;
// The home directory of the user account, when the account database has one.
using AccountHome = std::function<std::optional<std::string>()>;

// $XDG_CONFIG_HOME (when absolute), else $HOME/.config, else the account's
// home + "/.config", joined with the bundle identifier. Fails with one
// French sentence when no home directory can be found.
std::expected<std::filesystem::path, std::string> config_dir_from_env(const EnvLookup& getenv,
                                                                      const AccountHome& home);

// The same with the process environment and the password database.
std::expected<std::filesystem::path, std::string> config_dir_from_env();

}  // namespace settings
