#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>

#include "settings/address.h"
#include "settings/fd.h"
#include "settings/settings.h"
#include "settings/settings_parse.h"

namespace settings {
namespace {

std::optional<std::string> read_whole_file(const std::filesystem::path& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return std::nullopt;
  std::string content;
  char buffer[16384];
  for (;;) {
    const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;  // e.g. EISDIR
    }
    if (got == 0) return content;
    content.append(buffer, static_cast<size_t>(got));
  }
}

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
    if (const auto text = read_whole_file(config_dir / kSettingsFile)) {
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
