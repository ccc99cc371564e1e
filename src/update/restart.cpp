#include "update/restart.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string_view>
#include <vector>

#include "webview/environment.h"

namespace update {
namespace {

// Names the descriptor, inherited by the new process, that refers to the
// process it waits for (a pidfd: no pid can be reused under it).
constexpr std::string_view kWaitVariable = "ZEVA_NOTARA_PREVIOUS_PROCESS_FD";

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

// The user's environment without the variable, then with it.
std::vector<std::string> environment_with(int fd) {
  std::vector<std::string> env;
  const std::string prefix = std::string(kWaitVariable) + "=";
  // As the user gave it: the next copy sets its own language again.
  for (std::string& entry : webview::user_environment())
    if (!std::string_view(entry).starts_with(prefix)) env.push_back(std::move(entry));
  env.push_back(prefix + std::to_string(fd));
  return env;
}

bool is_pidfd(int fd) {
  std::ifstream info("/proc/self/fdinfo/" + std::to_string(fd));
  for (std::string line; std::getline(info, line);)
    if (line.starts_with("Pid:")) return true;
  return false;
}

}  // namespace

std::expected<void, std::string> start_after_this_process(const std::filesystem::path& program) {
  const Fd self(static_cast<int>(::syscall(SYS_pidfd_open, ::getpid(), 0)));
  if (self.get() < 0)
    return std::unexpected("cannot watch this process: " + std::string(std::strerror(errno)));
  // A pidfd is close-on-exec; this copy of it is not, so the child keeps it.
  const Fd inherited(::fcntl(self.get(), F_DUPFD, 3));
  if (inherited.get() < 0)
    return std::unexpected("cannot pass this process on: " + std::string(std::strerror(errno)));

  std::vector<std::string> env = environment_with(inherited.get());
  std::vector<char*> envp;
  for (std::string& entry : env) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::string path = program.string();
  char* argv[] = {path.data(), nullptr};

  // A clean start: no blocked signal and default handlers, whatever this
  // process had set.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t child = 0;
  const int status = ::posix_spawn(&child, path.c_str(), nullptr, &attributes, argv, envp.data());
  posix_spawnattr_destroy(&attributes);
  if (status != 0)
    return std::unexpected("cannot start " + path + ": " + std::string(std::strerror(status)));
  return {};
}

void wait_for_previous_copy(std::chrono::milliseconds limit) {
  const char* text = std::getenv(std::string(kWaitVariable).c_str());
  if (!text) return;
  const std::string_view value(text);
  int fd = -1;
  const auto parsed = std::from_chars(value.data(), value.data() + value.size(), fd);
  // Not passed on to what this process starts later.
  ::unsetenv(std::string(kWaitVariable).c_str());
  if (parsed.ec != std::errc{} || parsed.ptr != value.data() + value.size() || fd < 3 ||
      !is_pidfd(fd))
    return;
  const Fd previous(fd);
  pollfd watch{.fd = previous.get(), .events = POLLIN, .revents = 0};
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return;
    // Readable once the process has ended; a time-out or an error ends the wait too.
    if (::poll(&watch, 1, static_cast<int>(left.count())) < 0 && errno == EINTR) continue;
    return;
  }
}

}  // namespace update
