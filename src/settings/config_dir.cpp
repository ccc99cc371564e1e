/*
 * Finds the settings directory by the XDG rules: an absolute XDG_CONFIG_HOME wins, else an
 * absolute HOME, else the home recorded for the current user in the password database, and the
 * bundle identifier is appended to it. The environment and the account lookup come in as
 * callables, and the overload without arguments wires them to getenv and getpwuid_r.
 */
#include "settings/config_dir.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "config/config.h"

namespace settings {
namespace {

constexpr std::string_view kNoHome = "Répertoire personnel introuvable.";

// Relative values are ignored, as the XDG base directory rules ask: they
// would make the location depend on the working directory.
std::optional<std::filesystem::path> absolute_dir(const char* value) {
  if (value == nullptr || *value == '\0') return std::nullopt;
  std::filesystem::path path(value);
  if (!path.is_absolute()) return std::nullopt;
  return path;
}

std::optional<std::string> account_home() {
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf returns -1 when the system sets no size, and 16384 bytes is then the starting size.
  std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
  passwd entry{};
  passwd* result = nullptr;
  // ERANGE means the buffer was too small, so it doubles and retries until the entry fits; any
  // other error or a missing entry leaves result null.
  while (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &result) == ERANGE) {
    buffer.resize(buffer.size() * 2);
  }
  if (result == nullptr || result->pw_dir == nullptr) return std::nullopt;
  return std::string(result->pw_dir);
}

}  // namespace

std::expected<std::filesystem::path, std::string> config_dir_from_env(const EnvLookup& getenv,
                                                                      const AccountHome& home) {
  const std::filesystem::path bundle(config::kBundleId);
  if (auto xdg = absolute_dir(getenv("XDG_CONFIG_HOME"))) return *xdg / bundle;

  std::optional<std::filesystem::path> home_dir = absolute_dir(getenv("HOME"));
  if (!home_dir) {
    if (auto from_account = home()) home_dir = absolute_dir(from_account->c_str());
  }
  if (!home_dir) return std::unexpected(std::string(kNoHome));
  return *home_dir / config::kConfigDirParent / bundle;
}

std::expected<std::filesystem::path, std::string> config_dir_from_env() {
  return config_dir_from_env([](const char* name) { return std::getenv(name); }, account_home);
}

}  // namespace settings
