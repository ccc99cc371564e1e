#include "webview/gtk/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>

namespace webview::gtk {
namespace {

std::mutex lock_mutex;
int lock_fd = -1;  // open while the lock is held

}  // namespace

InstanceLock acquire_instance_lock(const std::filesystem::path& dir, std::string_view app_id) {
  const std::lock_guard guard(lock_mutex);
  if (lock_fd >= 0) return InstanceLock::held;
  if (dir.empty()) return InstanceLock::unusable;
  std::error_code error;
  if (std::filesystem::create_directories(dir, error)) {
    std::filesystem::permissions(dir, std::filesystem::perms::owner_all, error);
  }
  if (error) return InstanceLock::unusable;
  const std::filesystem::path file = dir / (std::string(app_id) + ".lock");
  // Never follows a link planted in place of the file; not inherited by children.
  const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return InstanceLock::unusable;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int failure = errno;
    ::close(fd);
    return failure == EWOULDBLOCK ? InstanceLock::taken : InstanceLock::unusable;
  }
  lock_fd = fd;
  return InstanceLock::held;
}

void release_instance_lock() {
  const std::lock_guard guard(lock_mutex);
  if (lock_fd < 0) return;
  // Closing the only descriptor drops the lock; the file stays for the next copy.
  ::close(lock_fd);
  lock_fd = -1;
}

}  // namespace webview::gtk
