#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <optional>
#include <string>

#include "files/private_dir.h"
#include "posix/unique_fd.h"
#include "settings/settings.h"
#include "settings/settings_parse.h"
#include "settings/small_file.h"

namespace settings {
namespace {

using posix::UniqueFd;

constexpr std::string_view kNoConfigDir = "Répertoire de configuration indisponible.";
constexpr std::string_view kNotWritten = "Configuration non enregistrable.";
// More kept copies than this means something rewrites the file in a loop;
// refusing keeps every copy rather than piling up more.
constexpr int kMaxKeptCopies = 1000;
// The settings are the user's alone.
constexpr mode_t kFileMode = 0600;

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

// The whole content, or none when a read fails.
std::optional<std::string> read_all(int fd) {
  std::string content;
  char buffer[16384];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (got == 0) return content;
    content.append(buffer, static_cast<size_t>(got));
  }
}

std::filesystem::path kept_copy_name(const std::filesystem::path& target, int number) {
  std::string name = target.filename().string() + ".invalid";
  if (number > 0) name += "." + std::to_string(number);
  return target.parent_path() / name;
}

// Keeps the file under the first free kept-copy name: a second name for the
// same bytes where the file system allows it, a copy otherwise. Never
// replaces an earlier kept copy.
bool keep_aside(const std::filesystem::path& target, const std::optional<std::string>& bytes) {
  for (int number = 0; number <= kMaxKeptCopies; ++number) {
    const std::filesystem::path copy = kept_copy_name(target, number);
    if (::link(target.c_str(), copy.c_str()) == 0) {
      // The same bytes under a second name: for the owner only, as the new file.
      (void)::chmod(copy.c_str(), kFileMode);
      return true;
    }
    if (errno == EEXIST) continue;
    if (!bytes) return false;
    UniqueFd out(::open(copy.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kFileMode));
    if (!out) {
      if (errno == EEXIST) continue;
      return false;
    }
    if (write_all(out.get(), *bytes) && ::fsync(out.get()) == 0 && out.close()) return true;
    ::unlink(copy.c_str());
    return false;
  }
  return false;
}

// The user's data must survive the first write: an existing file that cannot
// be parsed (hand-edited, cut short) is kept beside the new one, and one we
// may not read is not replaced at all.
bool protect_previous_file(const std::filesystem::path& target) {
  UniqueFd in(::open(target.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!in) return errno == ENOENT;
  struct stat info {};
  // Anything but a plain file is left to the rename to judge.
  if (::fstat(in.get(), &info) != 0 || !S_ISREG(info.st_mode)) return true;
  // Larger than any settings file: no settings, and not worth reading whole.
  if (static_cast<std::size_t>(info.st_size) > kMaxSettingsBytes)
    return keep_aside(target, std::nullopt);
  const std::optional<std::string> bytes = read_all(in.get());
  if (bytes && (bytes->empty() || parse_settings(*bytes))) return true;
  return keep_aside(target, bytes);
}

// Makes a finished rename survive a power cut; file systems that cannot
// flush a folder have nothing more to give.
void flush_folder(const std::filesystem::path& dir) {
  UniqueFd folder(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder) (void)::fsync(folder.get());
}

std::expected<void, std::string> write_settings(const std::filesystem::path& config_dir,
                                                const Settings& settings) {
  // Another account's folder, or one others may enter, would hand them the
  // servers and let them plant files for the next start.
  if (!files::make_private_dir(config_dir)) return std::unexpected(std::string(kNoConfigDir));

  const auto text = serialize_settings(settings);
  if (!text) return std::unexpected(text.error());

  // The real file is only ever replaced whole, by the rename; a failure on
  // the way leaves it as it was (and maybe a stale .tmp, removed next time).
  // The data reaches the disk before the rename: a rename that outlives a
  // power cut must not point at an empty or partial file. The temporary file
  // is always made afresh: whatever has its name (a planted link to another
  // file) is removed, never followed or written through.
  const std::filesystem::path tmp = config_dir / kSettingsTmpFile;
  if (::unlink(tmp.c_str()) != 0 && errno != ENOENT)
    return std::unexpected(std::string(kNotWritten));
  UniqueFd fd(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kFileMode));
  // The mask cannot take the owner's own permissions away.
  if (!fd || ::fchmod(fd.get(), kFileMode) != 0 || !write_all(fd.get(), *text) ||
      ::fsync(fd.get()) != 0 || !fd.close())
    return std::unexpected(std::string(kNotWritten));

  const std::filesystem::path target = config_dir / kSettingsFile;
  if (!protect_previous_file(target)) return std::unexpected(std::string(kNotWritten));
  if (::rename(tmp.c_str(), target.c_str()) != 0) return std::unexpected(std::string(kNotWritten));
  flush_folder(config_dir);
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
