/*
 * Starts child programs with posix_spawnp in a process group of their own, output redirected to
 * files, and learns of their exit through non-blocking waitpid polls. A Process owns one child
 * from construction: running and wait_exit poll it, and the destructor ends the whole group when
 * no exit was recorded. SessionBus builds on Process and reads the daemon's address from the first
 * line of its captured output.
 */
#include "process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>
#include <thread>

#include "files.h"

extern char** environ;

namespace test_process {

// Splits each entry at its first '=', so "A=b=c" gives key A and value "b=c"; entries without '='
// are skipped.
Env current_env() {
  Env env;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text(*entry);
    const auto eq = text.find('=');
    if (eq != std::string::npos) env[text.substr(0, eq)] = text.substr(eq + 1);
  }
  return env;
}

// done is checked before the deadline, so it runs at least once even with a zero limit; between
// checks the thread sleeps 50 ms.
bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

pid_t spawn(const std::vector<std::string>& argv, const Env& env, const std::filesystem::path& out,
            const std::optional<std::filesystem::path>& err) {
  if (argv.empty()) throw std::runtime_error("nothing to start");
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::vector<std::string> env_text;
  for (const auto& [key, value] : env) env_text.push_back(key + "=" + value);
  std::vector<char*> envp;
  // These pointers reach into env_text, and args into argv, both alive until posix_spawnp has
  // returned.
  for (auto& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (err)
    posix_spawn_file_actions_addopen(&actions, 2, err->c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  else
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
  // Its own process group, so that its helpers can be ended with it.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  // Group id 0 makes the child lead a new group whose id is its pid, which kill(-pid_) in the
  // destructor relies on.
  posix_spawnattr_setpgroup(&attributes, 0);
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, args[0], &actions, &attributes, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  // posix_spawnp reports failure through its return value, not errno.
  if (rc != 0) throw std::runtime_error("cannot start " + argv[0]);
  return pid;
}

// Members initialise in declaration order, out_ and err_ before pid_, so spawn receives both paths
// already built.
Process::Process(const std::vector<std::string>& argv, const Env& env,
                 const std::filesystem::path& output_stem)
    : out_(output_stem.string() + ".out"),
      err_(output_stem.string() + ".err"),
      pid_(spawn(argv, env, out_, err_)) {}

Process::~Process() {
  // Signals are skipped only when poll has already recorded an exit.
  if (status_) return;
  ::kill(-pid_, SIGTERM);
  if (!wait_exit(std::chrono::seconds(10))) {
    ::kill(-pid_, SIGKILL);
    wait_exit(std::chrono::seconds(10));
  }
}

bool Process::running() {
  poll();
  return !status_;
}

std::optional<int> Process::wait_exit(std::chrono::milliseconds limit) {
  wait_until([this] { return !running(); }, limit);
  return status_;
}

std::string Process::out() const {
  return test_temp::read_file(out_);
}

std::string Process::err() const {
  return test_temp::read_file(err_);
}

void Process::poll() {
  if (status_) return;
  int raw = 0;
  if (::waitpid(pid_, &raw, WNOHANG) == pid_)
    status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
}

SessionBus::SessionBus(const std::filesystem::path& output_stem)
    : daemon_({"dbus-daemon", "--session", "--nofork", "--print-address=1"}, current_env(),
              output_stem) {
  // --print-address=1 writes the address to standard output, captured in the .out file; a newline
  // there means the whole address has been written.
  if (!wait_until([&] { return daemon_.out().find('\n') != std::string::npos; },
                  std::chrono::seconds(30)))
    throw std::runtime_error("no session bus: " + daemon_.err());
  address_ = daemon_.out().substr(0, daemon_.out().find('\n'));
}

}  // namespace test_process
