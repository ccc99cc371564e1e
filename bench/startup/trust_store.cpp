/*
 * Builds a certificate bundle from the system store followed by the given CA file and writes it
 * into the work folder. It then gives this process a mount namespace of its own, entering a user
 * namespace first when a plain mount unshare is refused, and bind-mounts the bundle over
 * kSystemStore. Each failure returns a sentence naming the step, so no later step runs after one
 * fails.
 */
#include "trust_store.h"

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include "files.h"

namespace bench {
namespace {

bool write_all(const std::filesystem::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  return static_cast<bool>(out);
}

std::string failure(const std::string& what) {
  // Reads errno when called, so call it right after the failing system call and before anything
  // else can change errno.
  return what + ": " + std::strerror(errno);
}

// Unprivileged: become root of a user namespace that maps only ourselves.
std::expected<void, std::string> enter_user_namespace() {
  // The ids are read before unshare, because the map lines written below must name the caller's
  // ids as seen from outside the new namespace.
  const uid_t uid = getuid();
  const gid_t gid = getgid();
  if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return std::unexpected(failure("unshare"));
  // setgroups must be denied before an unprivileged process may write gid_map; each map line "0
  // <id> 1" maps root inside to the caller's own id, e.g. uid 1000 gives "0 1000 1".
  if (!write_all("/proc/self/setgroups", "deny") ||
      !write_all("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
      !write_all("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1")) {
    return std::unexpected(std::string("cannot map the user namespace"));
  }
  return {};
}

}  // namespace

std::expected<void, std::string> use_private_trust_store(const std::filesystem::path& ca_pem,
                                                         const std::filesystem::path& work_dir) {
  if (!std::filesystem::exists(kSystemStore)) {
    return std::unexpected(std::string("no system certificate store at ") + kSystemStore);
  }
  std::string bundle = test_temp::read_file(kSystemStore);
  // Ends the system store with a newline when it lacks one, so the first line of the appended PEM
  // cannot join the store's last line.
  if (!bundle.empty() && bundle.back() != '\n') bundle += '\n';
  bundle += test_temp::read_file(ca_pem);
  const std::filesystem::path copy = work_dir / "ca-certificates.crt";
  if (!write_all(copy, bundle)) return std::unexpected("cannot write " + copy.string());

  // The user namespace is entered only when this call fails; its own unshare also asks for the
  // mount namespace.
  if (unshare(CLONE_NEWNS) != 0) {
    if (auto entered = enter_user_namespace(); !entered) return entered;
  }
  // Nothing mounted here may reach the rest of the system.
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    return std::unexpected(failure("private mounts"));
  }
  if (mount(copy.c_str(), kSystemStore, nullptr, MS_BIND, nullptr) != 0) {
    return std::unexpected(failure(std::string("bind mount over ") + kSystemStore));
  }
  return {};
}

}  // namespace bench
