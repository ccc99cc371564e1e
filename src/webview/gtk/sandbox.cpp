/*
 * Decides whether the engine's web processes can run confined here: the no-argument
 * sandbox_can_start chains three checks, namely the helpers and the kernel's namespace settings
 * under /, then the user's folders and environment paths, then a real trial run of bwrap. The
 * checks that only read files come first, and && stops at the first false, so bwrap is spawned
 * only when the others passed. The variants taking a root and a getenv let the same checks read
 * another tree or a given environment.
 */
#include "webview/gtk/sandbox.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

namespace webview::gtk {
namespace {

// Where the engine was built to find them (Debian's paths).
constexpr const char* kHelpers[] = {"usr/bin/bwrap", "usr/bin/xdg-dbus-proxy"};

// The number in a /proc/sys file; none when the file is absent.
std::optional<long> kernel_value(const std::filesystem::path& file) {
  // A file that cannot be opened, or does not begin with a number, gives none; a file holding
  // "0\n" gives 0.
  std::ifstream in(file);
  long value = 0;
  if (!(in >> value)) return std::nullopt;
  return value;
}

// Present, or simply missing: what bubblewrap's "bind if it exists" accepts.
bool bindable(const std::filesystem::path& path) {
  struct stat info {};
  // errno is read only when stat failed; any error other than ENOENT (EACCES, or ENOTDIR when a
  // parent is a file) counts as not bindable.
  return ::stat(path.c_str(), &info) == 0 || errno == ENOENT;
}

// Something may be bound below it: a folder, or nothing yet.
bool bindable_below(const std::filesystem::path& folder) {
  struct stat info {};
  // An existing file that is not a folder gives false; other stat errors give false too.
  if (::stat(folder.c_str(), &info) == 0) return S_ISDIR(info.st_mode);
  return errno == ENOENT;
}

}  // namespace

bool sandbox_can_start(const std::filesystem::path& root, bool privileged) {
  for (const char* helper : kHelpers) {
    // The helpers are relative paths, so root / helper stays under root; an absolute entry in
    // kHelpers would make operator/ drop root.
    if (::access((root / helper).c_str(), X_OK) != 0) return false;
  }
  // Root needs no user namespace, so the kernel files are not read.
  if (privileged) return true;
  // Debian's switch for unprivileged user namespaces, then the general limit.
  if (kernel_value(root / "proc/sys/kernel/unprivileged_userns_clone").value_or(1) == 0)
    return false;
  // A missing file counts as no limit (1); only 0 refuses, so a value of 5 passes.
  return kernel_value(root / "proc/sys/user/max_user_namespaces").value_or(1) > 0;
}

bool user_paths_bindable(const std::vector<std::filesystem::path>& folders,
                         const EnvLookup& getenv) {
  for (const auto& folder : folders) {
    if (!bindable_below(folder)) return false;
  }
  // Unset or empty variables are skipped.
  for (const char* name : {"XAUTHORITY", "PULSE_CLIENTCONFIG", "GST_PLUGIN_SCANNER"}) {
    const char* value = getenv(name);
    if (value && *value && !bindable(value)) return false;
  }
  if (const char* server = getenv("PULSE_SERVER")) {
    const std::string_view text(server);
    // Only a local socket is a path: "unix:/tmp/s" checks "/tmp/s", and a server given any other
    // way is not checked.
    if (text.starts_with("unix:") && !bindable(std::string(text.substr(5)))) return false;
  }
  for (const char* name : {"LD_LIBRARY_PATH", "GST_PLUGIN_PATH_1_0", "GST_PLUGIN_PATH",
                           "GST_PLUGIN_SYSTEM_PATH_1_0", "GST_PLUGIN_SYSTEM_PATH"}) {
    const char* value = getenv(name);
    if (!value) continue;
    std::string_view rest(value);
    // Splits the list on ':': "/a::/b" checks "/a", skips the empty entry, then checks "/b" and
    // stops at the last entry.
    for (;;) {
      const auto colon = rest.find(':');
      const std::string_view entry = rest.substr(0, colon);
      if (!entry.empty() && !bindable(std::string(entry))) return false;
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
  }
  return true;
}

bool bubblewrap_runs(const std::filesystem::path& bwrap) {
  const std::string program = bwrap.string();
  const char* const argv[] = {program.c_str(),
                              "--die-with-parent",
                              "--unshare-pid",
                              "--unshare-uts",
                              "--unshare-ipc",
                              "--unshare-net",
                              "--ro-bind",
                              "/",
                              "/",
                              "--dev",
                              "/dev",
                              "--proc",
                              "/proc",
                              "--tmpfs",
                              "/tmp",
                              "--",
                              "/bin/true",
                              nullptr};
  // The child's three standard descriptors are opened on /dev/null.
  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) return false;
  // Its complaints are not the program's: the log says it in one line.
  for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
    posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", O_RDWR, 0);
  pid_t child = 0;
  const int spawned =
      posix_spawn(&child, argv[0], &actions, nullptr, const_cast<char* const*>(argv), environ);
  // The file actions are destroyed whether or not the spawn succeeded.
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return false;
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
    // A wait cut short by a signal is retried; any other failure counts as bwrap not running.
    if (errno != EINTR) return false;
  }
  // Only a normal exit with status 0 passes: a child killed by a signal gives false.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool sandbox_can_start(const std::vector<std::filesystem::path>& folders) {
  // A process whose effective user is root counts as privileged.
  return sandbox_can_start("/", ::geteuid() == 0) &&
         user_paths_bindable(folders, [](const char* name) { return std::getenv(name); }) &&
         bubblewrap_runs("/usr/bin/bwrap");
}

}  // namespace webview::gtk
