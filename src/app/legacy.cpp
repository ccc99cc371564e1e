#include "app/legacy.h"

#include <string>

#include "settings/address.h"
#include "settings/small_file.h"
#include "text/utf8.h"

namespace app {

namespace {

// The whole file as UTF-8 text; none when it cannot be read (see
// read_small_file: a pipe or a device is refused at once), or is not UTF-8.
std::optional<std::string> read_utf8_file(const std::filesystem::path& file) {
  auto text = settings::read_small_file(file);
  if (!text || !text::is_valid_utf8(*text)) return std::nullopt;
  return text;
}

std::optional<std::string> read_env(const settings::EnvLookup& getenv) {
  const char* value = getenv ? getenv(std::string(kLegacyEnv).c_str()) : nullptr;
  if (value == nullptr) return std::nullopt;
  std::string text(value);
  if (!text::is_valid_utf8(text)) return std::nullopt;
  return text;
}

std::optional<settings::ServerProfile> profile_for(const std::optional<std::string>& candidate) {
  if (!candidate) return std::nullopt;
  auto address = settings::normalize_address(*candidate);
  if (!address) return std::nullopt;
  settings::ServerProfile profile;
  profile.url = address->href();
  profile.label = settings::default_label(*address);
  return profile;
}

}  // namespace

std::optional<settings::ServerProfile> migrate_legacy(const std::filesystem::path& config_dir,
                                                      const settings::EnvLookup& getenv) {
  // The file wins whenever it can be read, even when its address is bad.
  auto candidate = read_utf8_file(config_dir / kLegacyFile);
  if (!candidate) candidate = read_env(getenv);
  return profile_for(candidate);
}

settings::Settings startup_settings(const std::filesystem::path& config_dir,
                                    const settings::EnvLookup& getenv, bool read_folder) {
  settings::Settings loaded =
      read_folder ? settings::load_settings(config_dir) : settings::Settings{};
  if (loaded.servers.empty()) {
    auto profile = read_folder ? migrate_legacy(config_dir, getenv) : profile_for(read_env(getenv));
    if (profile) {
      loaded.active = profile->url;
      loaded.servers.push_back(std::move(*profile));
    }
  }
  settings::repair_active(loaded);
  return loaded;
}

}  // namespace app
