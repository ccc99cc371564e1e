#include <algorithm>
#include <optional>
#include <string>

#include "settings/address.h"
#include "settings/settings.h"
#include "settings/settings_parse.h"
#include "settings/small_file.h"

namespace settings {
namespace {

// What the loader enforces on any readable record: canonical addresses and
// window geometry a screen can show.
void vet(Settings& settings) {
  std::erase_if(settings.servers,
                [](const ServerProfile& profile) { return !is_canonical(profile.url); });
  WindowState& window = settings.window;
  window.zoom = std::clamp(window.zoom, 0.5, 2.0);
  window.width = std::clamp(window.width, 860.0, 7680.0);
  window.height = std::clamp(window.height, 640.0, 4320.0);
}

}  // namespace

Settings load_settings(const std::filesystem::path& config_dir) {
  try {
    Settings settings;
    if (const auto text = read_small_file(config_dir / kSettingsFile)) {
      if (auto parsed = parse_settings(*text)) settings = *std::move(parsed);
    }
    vet(settings);
    return settings;
  } catch (const std::exception&) {
    // Out of memory on a huge file: the record stays usable.
    return Settings{};
  }
}

}  // namespace settings
