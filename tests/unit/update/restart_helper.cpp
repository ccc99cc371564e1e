// A stand-in for the program in restart tests. Started as "restart_helper
// old", it starts a new copy of itself the way an update restarts, waits
// until that copy has begun, then ends. The new copy waits for the old one as
// the program does at start and writes what it saw to $RESTART_REPORT.
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>

#include "update/restart.h"

namespace {

namespace fs = std::filesystem;
constexpr const char* kVariable = "ZEVA_NOTARA_PREVIOUS_PROCESS_FD";

// "ended" once the process is gone or a zombie.
std::string state_of(const std::string& pid) {
  std::ifstream stat("/proc/" + pid + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return "ended";
  const auto close = line.rfind(')');
  if (close == std::string::npos || close + 2 >= line.size()) return "unknown";
  return line[close + 2] == 'Z' ? "ended" : "running";
}

}  // namespace

int main(int argc, char** argv) {
  const std::string report = std::getenv("RESTART_REPORT") ? std::getenv("RESTART_REPORT") : "";
  if (report.empty()) return 2;
  const fs::path started = report + ".started";

  if (argc >= 2 && std::string_view(argv[1]) == "old") {
    ::setenv("RESTART_OLD_PID", std::to_string(::getpid()).c_str(), 1);
    if (!update::start_after_this_process(fs::read_symlink("/proc/self/exe"))) return 3;
    for (int i = 0; i < 1200 && !fs::exists(started); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // Long enough for a copy that does not wait to report this one running.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    return 0;
  }

  const bool variable_seen = std::getenv(kVariable) != nullptr;
  std::ofstream(started.string()) << "started";
  update::wait_for_previous_copy(std::chrono::seconds(60));
  const char* old_pid = std::getenv("RESTART_OLD_PID");
  std::ofstream out(report + ".tmp");
  out << "arguments=" << argc - 1 << " variable_seen=" << variable_seen
      << " variable_left=" << (std::getenv(kVariable) != nullptr)
      << " previous=" << (old_pid ? state_of(old_pid) : "unknown") << "\n";
  out.close();
  fs::rename(report + ".tmp", report);
  return 0;
}
