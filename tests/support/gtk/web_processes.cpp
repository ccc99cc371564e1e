/*
 * Finds this test process's WebKitWebProcess children through /proc. process_state parses a pid's
 * stat file for its state letter and parent pid. running and descends_from_this_process use it to
 * keep only live processes whose ancestry reaches this process. kill_process sends SIGKILL and
 * then iterates the main loop until the process no longer counts as running.
 */
#include "web_processes.h"

#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>

#include "harness.h"

namespace webview::gtk::testing {
namespace {

namespace fs = std::filesystem;

struct ProcessState {
  char state = '?';
  pid_t parent = 0;
};

// A pid that has vanished gives an empty read, so no ')' is found and the result is nullopt.
std::optional<ProcessState> process_state(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  const std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The command name may hold anything, parentheses included: the fields
  // that follow start after its last closing one.
  const auto end = stat.rfind(')');
  if (end == std::string::npos) return std::nullopt;
  std::istringstream rest(stat.substr(end + 1));
  ProcessState found;
  rest >> found.state >> found.parent;
  if (!rest) return std::nullopt;
  return found;
}

bool running(pid_t pid) {
  const auto found = process_state(pid);
  // Z (zombie) and X (dead) count as ended, as does a pid whose stat can no longer be read.
  return found && found->state != 'Z' && found->state != 'X';
}

// The engine may start its processes through a sandbox helper.
bool descends_from_this_process(pid_t pid) {
  // The walk covers at most eight ancestors and stops at pid 1. A chain through a sandbox helper
  // is found as long as it is that short.
  for (int depth = 0; depth < 8 && pid > 1; ++depth) {
    const auto found = process_state(pid);
    if (!found) return false;
    if (found->parent == ::getpid()) return true;
    pid = found->parent;
  }
  return false;
}

}  // namespace

std::set<pid_t> web_processes() {
  std::set<pid_t> found;
  std::error_code error;
  // The error_code overload turns an unreadable /proc into an empty result instead of an
  // exception.
  for (const auto& entry : fs::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    const pid_t pid = std::stoi(name);
    std::ifstream in(entry.path() / "cmdline");
    std::string program;
    // cmdline holds the arguments separated by NULs, and the first one is the program path.
    std::getline(in, program, '\0');
    if (fs::path(program).filename() != "WebKitWebProcess") continue;
    if (running(pid) && descends_from_this_process(pid)) found.insert(pid);
  }
  return found;
}

bool kill_process(pid_t pid) {
  if (pid <= 0 || ::kill(pid, SIGKILL) != 0) return false;
  // run_until keeps the main loop running while waiting and gives up after the default timeout.
  return run_until([&] { return !running(pid); });
}

}  // namespace webview::gtk::testing
