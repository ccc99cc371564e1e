// Child processes for the end-to-end tests: started with an explicit
// environment, output captured to files, waited for with a deadline.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

// Starts child processes with posix_spawn in their own process group, with stdin from /dev/null
// and stdout and stderr written to files named after a stem, and watches them with non-blocking
// waitpid until they exit or a deadline passes. wait_until is the shared polling loop:
// Process::wait_exit and SessionBus use it, and tests pass it their own conditions. When a Process
// is destroyed before it has been seen to exit, its whole group gets SIGTERM and then SIGKILL.
// SessionBus starts dbus-daemon as a Process and takes the bus address from the first line the
// daemon prints.
extern char** environ;

namespace app_e2e {

using Env = std::map<std::string, std::string>;

inline Env current_env() {
  Env env;
  // Entries without '=' are skipped, and the value keeps everything after the first '=', so
  // "A=b=c" gives key A with value "b=c".
  for (char** entry = environ; *entry != nullptr; ++entry) {
    std::string text(*entry);
    const auto eq = text.find('=');
    if (eq != std::string::npos) env[text.substr(0, eq)] = text.substr(eq + 1);
  }
  return env;
}

// Polls `done` until it holds or the deadline passes.
inline bool wait_until(const std::function<bool()>& done,
                       std::chrono::milliseconds limit = std::chrono::seconds(60)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // The condition is checked before the deadline, so one that already holds returns true even with
  // a zero limit. After that it is checked every 50 ms until it holds or the deadline passes.
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

inline std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class Process {
 public:
  Process(const std::vector<std::string>& argv, const Env& env,
          const std::filesystem::path& output_stem) {
    // A second Process with the same stem truncates the earlier output files (O_TRUNC).
    out_ = output_stem.string() + ".out";
    err_ = output_stem.string() + ".err";
    std::vector<char*> args;
    // The pointers in args and envp point into argv and env_text, which stay alive until
    // posix_spawnp returns.
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<std::string> env_text;
    for (const auto& [k, v] : env) env_text.push_back(k + "=" + v);
    std::vector<char*> envp;
    for (auto& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Its own process group, so that its helpers can be ended with it.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attr, 0);
    // posix_spawnp searches the PATH of this test process for args[0], not the PATH in the child's
    // env.
    const int rc = posix_spawnp(&pid_, args[0], &actions, &attr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) throw std::runtime_error("cannot start " + argv[0]);
  }
  ~Process() {
    if (!status_) {
      // A negative pid signals the whole group set up in the constructor, which includes helpers
      // the program started. Each wait lasts up to 10 s.
      kill(-pid_, SIGTERM);
      if (!wait_exit(std::chrono::seconds(10))) {
        kill(-pid_, SIGKILL);
        wait_exit(std::chrono::seconds(10));
      }
    }
  }
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  pid_t pid() const { return pid_; }

  bool running() {
    poll();
    return !status_;
  }

  // The exit status once the process has ended within the limit.
  std::optional<int> wait_exit(std::chrono::milliseconds limit = std::chrono::seconds(60)) {
    // The result of wait_until is dropped, because an empty status_ already tells the caller that
    // the limit passed.
    wait_until([this] { return !running(); }, limit);
    return status_;
  }

  std::string out() const { return read_text(out_); }
  std::string err() const { return read_text(err_); }

 private:
  void poll() {
    // Once the child has been reaped, its status is kept, since waitpid cannot report the same
    // child twice.
    if (status_) return;
    int raw = 0;
    if (waitpid(pid_, &raw, WNOHANG) == pid_)
      status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
  }

  pid_t pid_ = -1;
  std::optional<int> status_;
  std::string out_;
  std::string err_;
};

// A D-Bus session daemon of the test's own: the running copy is found by its
// name on it, and other tests' programs never answer for ours.
class SessionBus {
 public:
  explicit SessionBus(const std::filesystem::path& output_stem)
      : daemon_({"dbus-daemon", "--session", "--nofork", "--print-address=1"}, current_env(),
                output_stem) {
    // --print-address=1 writes the address to stdout, which is the .out file. A newline means the
    // whole address has been written.
    if (!wait_until([&] { return daemon_.out().find('\n') != std::string::npos; },
                    std::chrono::seconds(30)))
      throw std::runtime_error("no session bus: " + daemon_.err());
    address_ = daemon_.out().substr(0, daemon_.out().find('\n'));
  }

  const std::string& address() const { return address_; }

 private:
  Process daemon_;
  std::string address_;
};

}  // namespace app_e2e
