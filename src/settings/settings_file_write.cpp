#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <system_error>

#include "settings/fd.h"
#include "settings/settings.h"

namespace settings {
namespace {

constexpr std::string_view kNoConfigDir = "Répertoire de configuration indisponible.";
constexpr std::string_view kNotWritten = "Configuration non enregistrable.";

bool write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t written = ::write(fd, data.data(), data.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(static_cast<size_t>(written));
  }
  return true;
}

std::expected<void, std::string> write_settings(const std::filesystem::path& config_dir,
                                                const Settings& settings) {
  std::error_code error;
  std::filesystem::create_directories(config_dir, error);
  if (error) return std::unexpected(std::string(kNoConfigDir));

  const auto text = serialize_settings(settings);
  if (!text) return std::unexpected(text.error());

  // The real file is only ever replaced whole, by the rename; a failure on
  // the way leaves it as it was (and maybe a stale .tmp, truncated next time).
  const std::filesystem::path tmp = config_dir / kSettingsTmpFile;
  UniqueFd fd(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (!fd || !write_all(fd.get(), *text) || !fd.close())
    return std::unexpected(std::string(kNotWritten));

  const std::filesystem::path target = config_dir / kSettingsFile;
  if (::rename(tmp.c_str(), target.c_str()) != 0) return std::unexpected(std::string(kNotWritten));
  return {};
}

}  // namespace

std::expected<void, std::string> save_settings(const std::filesystem::path& config_dir,
                                               const Settings& settings) {
  try {
    return write_settings(config_dir, settings);
  } catch (const std::exception&) {
    // Only allocation can throw here; the file is untouched either way.
    return std::unexpected(std::string(kNotWritten));
  }
}

}  // namespace settings
