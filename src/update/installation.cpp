#include "update/installation.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <system_error>

#include "update/archive.h"

namespace update {
namespace fs = std::filesystem;
namespace {

std::string errno_text(int error) {
  return std::strerror(error);
}

// A fresh, empty folder beside `dir`, on the same file system so that renames
// between them are atomic.
std::expected<fs::path, std::string> make_sibling(const fs::path& dir, std::string_view tag) {
  std::string pattern =
      (dir.parent_path() / ("." + dir.filename().string() + "." + std::string(tag) + "-XXXXXX"))
          .string();
  if (!::mkdtemp(pattern.data()))
    return std::unexpected("cannot create a folder beside " + dir.string() + ": " +
                           errno_text(errno));
  return fs::path(pattern);
}

void remove_quietly(const fs::path& path) {
  std::error_code ignored;
  fs::remove_all(path, ignored);
}

// Folders that hold other software too: replacing them would take it along.
bool is_shared_prefix(const fs::path& dir) {
  std::error_code error;
  const fs::path canonical = fs::weakly_canonical(dir, error);
  if (error) return true;
  std::vector<fs::path> shared = {"/", "/usr", "/usr/local", "/opt", "/bin", "/home"};
  if (const char* home = std::getenv("HOME"); home && *home) {
    shared.emplace_back(home);
    shared.push_back(fs::path(home) / ".local");
  }
  for (const fs::path& prefix : shared)
    if (canonical == fs::weakly_canonical(prefix, error)) return true;
  return false;
}

// Swaps the two folders in one step; falls back to renames where the file
// system cannot exchange. On success `staging` holds the old installation.
std::expected<void, std::string> swap_in(const fs::path& staging, const fs::path& dir) {
  if (::renameat2(AT_FDCWD, staging.c_str(), AT_FDCWD, dir.c_str(), RENAME_EXCHANGE) == 0)
    return {};
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
    return std::unexpected("cannot replace " + dir.string() + ": " + errno_text(errno));

  auto aside = make_sibling(dir, "old");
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

}  // namespace

std::expected<Installation, std::string> running_installation() {
  std::error_code error;
  const fs::path exe = fs::read_symlink("/proc/self/exe", error);
  if (error) return std::unexpected("cannot find the running program: " + error.message());
  if (exe.parent_path().filename() != "bin")
    return std::unexpected("the running program is not in a bin folder: " + exe.string());
  return Installation{exe.parent_path().parent_path(), exe.filename().string()};
}

std::vector<std::string> own_arguments() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  const std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> args;
  for (std::size_t at = 0; at < raw.size();) {
    const std::size_t end = raw.find('\0', at);
    args.push_back(raw.substr(at, end == std::string::npos ? std::string::npos : end - at));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return args;
}

std::expected<void, std::string> replace_installation(std::string_view package,
                                                      const Installation& installation) {
  const fs::path& dir = installation.dir;
  struct stat info {};
  if (!dir.is_absolute() || ::lstat(dir.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
    return std::unexpected("the installation folder is not a folder: " + dir.string());
  if (is_shared_prefix(dir))
    return std::unexpected("the application is not installed in a folder of its own: " +
                           dir.string());

  auto staging = make_sibling(dir, "update");
  if (!staging) return std::unexpected(staging.error());
  auto fail = [&](std::string error) -> std::expected<void, std::string> {
    remove_quietly(*staging);
    return std::unexpected(std::move(error));
  };

  if (auto extracted = extract_package(package, *staging); !extracted)
    return fail(extracted.error());

  // The new version must be startable from where the old one was.
  const fs::path program = *staging / "bin" / installation.program;
  struct stat program_info {};
  if (::lstat(program.c_str(), &program_info) != 0 || !S_ISREG(program_info.st_mode) ||
      (program_info.st_mode & S_IXUSR) == 0)
    return fail("the update package does not hold the program bin/" + installation.program);

  if (::chmod(staging->c_str(), info.st_mode & 0777) != 0)
    return fail("cannot set the rights of the new installation: " + errno_text(errno));
  if (auto swapped = swap_in(*staging, dir); !swapped) return fail(swapped.error());
  remove_quietly(*staging);  // now the previous installation
  return {};
}

}  // namespace update
