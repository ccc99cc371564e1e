/*
 * Decides whether the running program's folder may be replaced by an update. The program path is
 * normalised and checked in a fixed order: a system location first, which alone sets
 * system_package, then the bin layout, the marker file and the shared-prefix test.
 * own_installation takes the program from the settings when one is given, else from
 * /proc/self/exe.
 */
#include "update/installation.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <system_error>
#include <vector>

namespace update {
namespace fs = std::filesystem;
namespace {

// Where the distribution's package manager puts programs; an application
// found there is updated by it, never by itself.
bool is_system_location(const fs::path& program) {
  // Folders here must be the program's direct parent, while the trees below match at any depth.
  static const fs::path kProgramFolders[] = {"/usr/bin", "/usr/sbin", "/usr/games", "/bin",
                                             "/sbin"};
  static const fs::path kPackageTrees[] = {"/usr/lib", "/usr/lib64", "/usr/libexec", "/usr/share"};
  const fs::path folder = program.parent_path();
  for (const fs::path& system : kProgramFolders)
    if (folder == system) return true;
  for (const fs::path& tree : kPackageTrees) {
    // /usr/lib/app/bin/x gives "app/bin/x" and counts as a system location; /usr/local/bin/x gives
    // a path starting with ".." and does not.
    const fs::path inside = program.lexically_relative(tree);
    if (!inside.empty() && *inside.begin() != "..") return true;
  }
  return false;
}

// Folders that hold other software too: even with a marker, replacing one of
// them would take that software along.
bool is_shared_prefix(const fs::path& dir) {
  std::error_code error;
  const fs::path canonical = fs::weakly_canonical(dir, error);
  // A folder whose canonical form cannot be found is treated as shared, and so refused.
  if (error) return true;
  std::vector<fs::path> shared = {"/",    "/usr",  "/usr/local", "/opt",
                                  "/bin", "/home", "/tmp",       "/var"};
  // HOME adds its three folders only when it is set and not empty.
  if (const char* home = std::getenv("HOME"); home && *home) {
    shared.emplace_back(home);
    shared.push_back(fs::path(home) / ".local");
    shared.push_back(fs::path(home) / ".local" / "lib");
  }
  for (const fs::path& prefix : shared)
    if (canonical == fs::weakly_canonical(prefix, error)) return true;
  return false;
}

}  // namespace

bool has_marker(const fs::path& dir) {
  const fs::path marker = dir / kMarkerName;
  // O_NOFOLLOW refuses a marker that is a link, and O_NONBLOCK keeps a FIFO from blocking the
  // open.
  const int fd = ::open(marker.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat info {};
  std::array<char, 64> buffer{};
  ssize_t length = -1;
  // Only a regular file under 64 bytes is read, in a single read; anything else leaves length at
  // -1.
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size < 64)
    length = ::read(fd, buffer.data(), buffer.size());
  ::close(fd);
  if (length < 0) return false;
  std::string_view text(buffer.data(), static_cast<std::size_t>(length));
  // One trailing newline is allowed after the marker content.
  if (text.ends_with('\n')) text.remove_suffix(1);
  return text == kMarkerContent;
}

std::expected<fs::path, std::string> running_program() {
  std::error_code error;
  const fs::path exe = fs::read_symlink("/proc/self/exe", error);
  if (error) return std::unexpected("cannot find the running program: " + error.message());
  return exe;
}

std::expected<Installation, NotUpdatable> locate_installation(const fs::path& program) {
  const fs::path path = program.lexically_normal();
  // The system test comes first, so a packaged program reports system_package rather than a layout
  // error.
  if (is_system_location(path))
    return std::unexpected(NotUpdatable{
        true, "the application was installed by the system's package manager: " + path.string()});
  if (!path.is_absolute() || path.parent_path().filename() != "bin")
    return std::unexpected(NotUpdatable{
        false,
        "the running program is not in the bin folder of an installation: " + path.string()});
  // The folder two levels up is the installation: /home/u/apps/x/bin/prog gives /home/u/apps/x.
  const fs::path dir = path.parent_path().parent_path();
  if (!has_marker(dir))
    return std::unexpected(NotUpdatable{false, "the folder " + dir.string() +
                                                   " does not carry the installation marker " +
                                                   std::string(kMarkerName)});
  if (is_shared_prefix(dir))
    return std::unexpected(NotUpdatable{
        false, "the application is not installed in a folder of its own: " + dir.string()});
  return Installation{dir, path.filename().string()};
}

std::expected<Installation, NotUpdatable> own_installation(const ServiceSettings& settings) {
  // A program given in the settings skips the lookup of the running program.
  if (settings.program) return locate_installation(*settings.program);
  auto program = running_program();
  if (!program) return std::unexpected(NotUpdatable{false, program.error()});
  return locate_installation(*program);
}

}  // namespace update
