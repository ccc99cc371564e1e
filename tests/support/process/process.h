// Other programs for tests and benchmarks: started with an explicit
// environment, output captured to files, waited for with a deadline.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace test_process {

using Env = std::map<std::string, std::string>;

// This process's environment.
Env current_env();

// Polls `done` until it holds or the limit has passed.
bool wait_until(const std::function<bool()>& done,
                std::chrono::milliseconds limit = std::chrono::seconds(60));

// Starts argv[0] (searched in PATH) in a process group of its own, with this
// environment and standard input from /dev/null; standard output goes into
// `out`, standard error into `err` (or into `out` as well without it).
// Throws std::runtime_error when it cannot start.
pid_t spawn(const std::vector<std::string>& argv, const Env& env, const std::filesystem::path& out,
            const std::optional<std::filesystem::path>& err = std::nullopt);

// A child program, its outputs in "<stem>.out" and "<stem>.err". Ended with
// its process group (SIGTERM, then SIGKILL) if still running when destroyed.
class Process {
 public:
  Process(const std::vector<std::string>& argv, const Env& env,
          const std::filesystem::path& output_stem);
  ~Process();
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  pid_t pid() const { return pid_; }
  bool running();
  // The exit status (128 + the signal for a killed one) once the process has
  // ended within the limit.
  std::optional<int> wait_exit(std::chrono::milliseconds limit = std::chrono::seconds(60));

  std::string out() const;
  std::string err() const;

 private:
  void poll();

  std::filesystem::path out_;
  std::filesystem::path err_;
  pid_t pid_ = -1;
  std::optional<int> status_;
};

// A D-Bus session daemon of the test's own: the running copy is found by its
// name on it, and other tests' programs never answer for ours.
class SessionBus {
 public:
  explicit SessionBus(const std::filesystem::path& output_stem);
  const std::string& address() const { return address_; }

 private:
  Process daemon_;
  std::string address_;
};

}  // namespace test_process
