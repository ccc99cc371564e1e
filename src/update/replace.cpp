#include "update/replace.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <utility>

#include "update/archive.h"
#include "update/installation.h"

namespace update {
namespace fs = std::filesystem;
namespace {

// Staging folders are named ".<installation folder>.<tag>-XXXXXX" (mkdtemp).
constexpr std::string_view kStagingTag = "update";
constexpr std::string_view kAsideTag = "old";
constexpr std::size_t kUniqueLength = 6;

std::string errno_text(int error) {
  return std::strerror(error);
}

std::string staging_prefix(const fs::path& dir, std::string_view tag) {
  return "." + dir.filename().string() + "." + std::string(tag) + "-";
}

// An exclusive lock on a folder, held while the object lives. Other updates
// of the same installation, and the removal of leftovers, test it.
class FolderLock {
 public:
  static std::expected<FolderLock, int> take(const fs::path& dir) {
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return std::unexpected(errno);
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int error = errno;
      ::close(fd);
      return std::unexpected(error);
    }
    return FolderLock(fd);
  }
  FolderLock(FolderLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  FolderLock& operator=(FolderLock&&) = delete;
  ~FolderLock() {
    if (fd_ >= 0) ::close(fd_);
  }

 private:
  explicit FolderLock(int fd) : fd_(fd) {}
  int fd_;
};

// A fresh, empty folder beside `dir`, on the same file system so that renames
// between them are atomic.
std::expected<fs::path, std::string> make_sibling(const fs::path& dir, std::string_view tag) {
  std::string pattern =
      (dir.parent_path() / (staging_prefix(dir, tag) + std::string(kUniqueLength, 'X'))).string();
  if (!::mkdtemp(pattern.data()))
    return std::unexpected("cannot create a folder beside " + dir.string() + ": " +
                           errno_text(errno));
  return fs::path(pattern);
}

void remove_quietly(const fs::path& path) {
  std::error_code ignored;
  fs::remove_all(path, ignored);
}

// Swaps the two folders in one step; falls back to renames where the file
// system cannot exchange. On success `staging` holds the old installation.
std::expected<void, std::string> swap_in(const fs::path& staging, const fs::path& dir) {
  if (::renameat2(AT_FDCWD, staging.c_str(), AT_FDCWD, dir.c_str(), RENAME_EXCHANGE) == 0)
    return {};
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
    return std::unexpected("cannot replace " + dir.string() + ": " + errno_text(errno));

  auto aside = make_sibling(dir, kAsideTag);
  if (!aside) return std::unexpected(aside.error());
  // A folder may be renamed onto an empty one.
  if (::rename(dir.c_str(), aside->c_str()) != 0) {
    const int error = errno;
    remove_quietly(*aside);
    return std::unexpected("cannot move " + dir.string() + " aside: " + errno_text(error));
  }
  if (::rename(staging.c_str(), dir.c_str()) != 0) {
    const int error = errno;
    if (::rename(aside->c_str(), dir.c_str()) != 0)
      return std::unexpected("cannot replace " + dir.string() + " (" + errno_text(error) +
                             "), and the previous installation stays in " + aside->string());
    return std::unexpected("cannot replace " + dir.string() + ": " + errno_text(error));
  }
  // Keep the "staging holds the old installation" contract for the caller.
  if (::rename(aside->c_str(), staging.c_str()) != 0) remove_quietly(*aside);
  return {};
}

bool is_leftover_name(const std::string& name, const fs::path& dir) {
  for (std::string_view tag : {kStagingTag, kAsideTag}) {
    const std::string prefix = staging_prefix(dir, tag);
    if (name.size() == prefix.size() + kUniqueLength && name.starts_with(prefix)) return true;
  }
  return false;
}

}  // namespace

void remove_leftovers(const Installation& installation) {
  const fs::path& dir = installation.dir;
  std::error_code error;
  // Without the installation in place, an "old" folder may be the only copy.
  if (!has_marker(dir)) return;
  fs::directory_iterator entries(dir.parent_path(), error);
  if (error) return;
  for (const fs::directory_entry& entry : entries) {
    const fs::path path = entry.path();
    if (!is_leftover_name(path.filename().string(), dir)) continue;
    struct stat info {};
    // Only real folders of ours; a link is never followed.
    if (::lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid())
      continue;
    auto lock = FolderLock::take(path);
    if (!lock) continue;  // an update in progress holds it
    remove_quietly(path);
  }
}

std::expected<void, std::string> replace_installation(std::string_view package,
                                                      const Installation& installation) {
  const fs::path& dir = installation.dir;
  struct stat info {};
  if (!dir.is_absolute() || ::lstat(dir.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
    return std::unexpected("the installation folder is not a folder: " + dir.string());
  auto installation_lock = FolderLock::take(dir);
  if (!installation_lock)
    return std::unexpected(installation_lock.error() == EWOULDBLOCK
                               ? "another update of " + dir.string() + " is in progress"
                               : "cannot lock " + dir.string() + ": " +
                                     errno_text(installation_lock.error()));
  remove_leftovers(installation);

  auto staging = make_sibling(dir, kStagingTag);
  if (!staging) return std::unexpected(staging.error());
  auto fail = [&](std::string error) -> std::expected<void, std::string> {
    remove_quietly(*staging);
    return std::unexpected(std::move(error));
  };
  auto staging_lock = FolderLock::take(*staging);
  if (!staging_lock) return fail("cannot lock " + staging->string());

  if (auto extracted = extract_package(package, *staging); !extracted)
    return fail(extracted.error());

  // The new version must be startable from where the old one was, and keep
  // the folder marked as ours.
  const fs::path program = *staging / "bin" / installation.program;
  struct stat program_info {};
  if (::lstat(program.c_str(), &program_info) != 0 || !S_ISREG(program_info.st_mode) ||
      (program_info.st_mode & S_IXUSR) == 0)
    return fail("the update package does not hold the program bin/" + installation.program);
  if (!has_marker(*staging))
    return fail("the update package does not carry the installation marker " +
                std::string(kMarkerName));

  if (::chmod(staging->c_str(), info.st_mode & 0777) != 0)
    return fail("cannot set the rights of the new installation: " + errno_text(errno));
  if (auto swapped = swap_in(*staging, dir); !swapped) return fail(swapped.error());
  remove_quietly(*staging);  // now the previous installation
  return {};
}

}  // namespace update
