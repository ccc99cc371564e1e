#include "files/private_dir.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "posix/unique_fd.h"

namespace files {

using posix::UniqueFd;

namespace {

constexpr mode_t kPrivate = 0700;

// Created here, so even an odd umask (077 of the owner's own bits) must not
// leave a folder we cannot use.
bool created_private(const std::filesystem::path& dir) {
  if (::mkdir(dir.c_str(), kPrivate) == 0) return ::chmod(dir.c_str(), kPrivate) == 0;
  return errno == EEXIST;
}

}  // namespace

std::expected<void, NotPrivate> narrow_dir(const std::filesystem::path& dir) {
  UniqueFd folder(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder) {
    if (errno == ENOENT) return std::unexpected(NotPrivate::missing);
    return std::unexpected(NotPrivate::foreign);
  }
  struct stat info {};
  if (::fstat(folder.get(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid())
    return std::unexpected(NotPrivate::foreign);
  // Only what others may do goes: a folder its owner made read-only stays so.
  const mode_t mode = info.st_mode & 07777;
  if ((mode & 077) != 0 && ::fchmod(folder.get(), mode & ~mode_t{077}) != 0)
    return std::unexpected(NotPrivate::open_to_others);
  return {};
}

std::expected<void, NotPrivate> make_private_dir(const std::filesystem::path& dir) {
  if (dir.empty()) return std::unexpected(NotPrivate::not_created);
  std::filesystem::path partial;
  for (const auto& part : dir) {
    partial /= part;
    if (partial == partial.root_path()) continue;
    if (!created_private(partial)) return std::unexpected(NotPrivate::not_created);
  }
  auto narrowed = narrow_dir(dir);
  if (!narrowed && narrowed.error() == NotPrivate::missing)
    return std::unexpected(NotPrivate::not_created);
  return narrowed;
}

}  // namespace files
