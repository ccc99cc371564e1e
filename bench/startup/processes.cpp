/*
 * Finds every live process below the benchmark by reading /proc, and measures that tree:
 * proportional set size, resident pages counted once by physical frame, and CPU time.
 * descendants() builds a pid-to-parent map from each /proc/PID/stat and walks every chain upward.
 * The measuring functions take its result, so they work on a snapshot whose processes may end
 * while they are read. end_all() signals and reaps through the same walk. That walk relies on
 * become_subreaper() having been called first, so that detached helpers keep this process as an
 * ancestor.
 */
#include "processes.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <charconv>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>
#include <unordered_set>

namespace bench {
namespace {

// The parent pid from /proc/PID/stat; the command name may hold spaces and
// parentheses, so read after the last ')'.
std::optional<pid_t> parent_of(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto close = stat.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::istringstream rest(stat.substr(close + 1));
  std::string state;
  pid_t parent = 0;
  if (!(rest >> state >> parent)) return std::nullopt;
  // Zombies count as having no parent, so descendants() leaves out processes that have ended but
  // are not yet reaped; a pid that vanished before the read gives an empty string and no parent
  // either.
  if (state == "Z") return std::nullopt;  // ended, only waiting to be reaped
  return parent;
}

std::vector<pid_t> all_pids() {
  std::vector<pid_t> pids;
  DIR* proc = opendir("/proc");
  if (!proc) return pids;
  while (const dirent* entry = readdir(proc)) {
    pid_t pid = 0;
    const char* name = entry->d_name;
    const auto [end, error] =
        std::from_chars(name, name + std::char_traits<char>::length(name), pid);
    // Only entries whose whole name parses as a number are processes; names such as "self" fail to
    // parse, and a name with trailing non-digits fails the end check.
    if (error == std::errc() && *end == '\0') pids.push_back(pid);
  }
  closedir(proc);
  return pids;
}

// Collects every exited child without blocking; as a subreaper these include orphaned helpers
// reparented here, which would otherwise stay zombies.
void reap() {
  while (waitpid(-1, nullptr, WNOHANG) > 0) {
  }
}

}  // namespace

void become_subreaper() {
  // Must run before any subject is started: only processes orphaned after this call are reparented
  // here.
  prctl(PR_SET_CHILD_SUBREAPER, 1);
}

std::vector<pid_t> descendants() {
  // Built in one pass first so the walk below needs no further reads of /proc; pids that could not
  // be read are absent and end any chain that reaches them.
  std::map<pid_t, pid_t> parents;
  for (const pid_t pid : all_pids()) {
    if (const auto parent = parent_of(pid)) parents[pid] = *parent;
  }
  const pid_t self = getpid();
  std::vector<pid_t> found;
  for (const auto& [pid, parent] : parents) {
    // Walk up; the chain is short and ends at init.
    pid_t up = parent;
    // Stops at pid 1 or 0, at a parent missing from the snapshot, or after 64 steps, which bounds
    // the walk whatever the snapshot holds; this process itself is not listed, since its own chain
    // runs above it.
    for (int depth = 0; depth < 64 && up > 1; ++depth) {
      if (up == self) {
        found.push_back(pid);
        break;
      }
      const auto it = parents.find(up);
      if (it == parents.end()) break;
      up = it->second;
    }
  }
  return found;
}

uint64_t pss_kib(const std::vector<pid_t>& pids) {
  uint64_t total = 0;
  for (const pid_t pid : pids) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
    std::string line;
    while (std::getline(in, line)) {
      // smaps_rollup holds one "Pss:" line in kB summed over all mappings; a process that has
      // ended gives an empty stream and adds nothing.
      if (line.starts_with("Pss:")) {
        std::istringstream fields(line.substr(4));
        uint64_t kib = 0;
        fields >> kib;
        total += kib;
        break;
      }
    }
  }
  return total;
}

std::optional<uint64_t> distinct_resident_kib(const std::vector<pid_t>& pids) {
  const long page = sysconf(_SC_PAGESIZE);
  std::unordered_set<uint64_t> frames;
  bool readable = false;
  for (const pid_t pid : pids) {
    const std::string proc = "/proc/" + std::to_string(pid);
    const int pagemap = open((proc + "/pagemap").c_str(), O_RDONLY | O_CLOEXEC);
    // Processes whose pagemap cannot be opened, because they ended or are not permitted, are
    // skipped and do not make the whole result unreadable.
    if (pagemap < 0) continue;
    // Only the mappings that hold resident pages: the rest of the address
    // space (reservations of many GiB) would cost time for nothing.
    std::ifstream maps(proc + "/smaps");
    uint64_t start = 0, end = 0;
    std::vector<uint64_t> entries;
    for (std::string line; std::getline(maps, line);) {
      if (line.empty()) continue;
      // Mapping headers start with a hex address and hold a '-' between start and end; field lines
      // such as "Anonymous:" also start with a hex letter, which is why the '-' is tested as well.
      if (std::isxdigit(static_cast<unsigned char>(line[0])) &&
          line.find('-') != std::string::npos && !line.starts_with("Rss:")) {
        std::istringstream range(line);
        char dash = 0;
        range >> std::hex >> start >> dash >> end;
        continue;
      }
      if (!line.starts_with("Rss:")) continue;
      std::istringstream fields(line.substr(4));
      uint64_t kib = 0;
      fields >> kib;
      // Skips mappings with no resident pages; end <= start also covers an Rss line met before any
      // header.
      if (kib == 0 || end <= start) continue;
      // There is one 8-byte pagemap entry per virtual page: a 2 MiB mapping with 4096-byte pages
      // gives 512 entries, read from offset start/4096*8.
      const uint64_t count = (end - start) / static_cast<uint64_t>(page);
      entries.resize(count);
      const off_t offset = static_cast<off_t>(start / static_cast<uint64_t>(page) * 8);
      const ssize_t got = pread(pagemap, entries.data(), count * 8, offset);
      for (ssize_t i = 0; i < got / 8; ++i) {
        const uint64_t entry = entries[static_cast<size_t>(i)];
        // In the Linux pagemap layout, bit 63 marks the page as present in RAM and bits 0–54 hold
        // the frame number.
        const uint64_t frame = entry & ((uint64_t{1} << 55) - 1);
        if ((entry >> 63) & 1) {
          // Without CAP_SYS_ADMIN the kernel reports frame 0 for every present page, so the set
          // would hold only 0; readable then stays false and the result is none.
          if (frame != 0) readable = true;
          frames.insert(frame);
        }
      }
    }
    close(pagemap);
  }
  if (!readable) return std::nullopt;
  // Example: 25600 distinct frames of 4096 bytes give 25600*4096/1024 = 102400 KiB.
  return frames.size() * static_cast<uint64_t>(page) / 1024;
}

std::map<pid_t, double> cpu_seconds(const std::vector<pid_t>& pids) {
  // Clock ticks per second, read once; utime and stime are counted in these ticks.
  static const double ticks = static_cast<double>(sysconf(_SC_CLK_TCK));
  std::map<pid_t, double> used;
  for (const pid_t pid : pids) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto close = stat.rfind(')');
    if (close == std::string::npos) continue;
    // After the name: state (field 3) … utime (14) and stime (15).
    std::istringstream rest(stat.substr(close + 1));
    std::string field;
    uint64_t utime = 0, stime = 0;
    // Skips the eleven fields from the state (field 3) to field 13, so the next two values read
    // are utime and stime.
    for (int index = 3; index <= 13 && rest >> field; ++index) {
    }
    if (!(rest >> utime >> stime)) continue;
    // Example: at 100 ticks per second, utime 150 and stime 50 give 2.0 s.
    used[pid] = static_cast<double>(utime + stime) / ticks;
  }
  return used;
}

bool running(pid_t pid) {
  int status = 0;
  // WNOHANG returns 0 while the child runs. Once it has exited the call returns its pid and reaps
  // it; on error it returns -1. Both of those count as not running.
  const pid_t done = waitpid(pid, &status, WNOHANG);
  return done == 0;
}

void end_all(std::chrono::milliseconds grace) {
  // Each signal gets its own grace period: SIGTERM lets processes exit on their own, and SIGKILL
  // is sent only if some remain after it.
  for (const int signal : {SIGTERM, SIGKILL}) {
    for (const pid_t pid : descendants()) kill(pid, signal);
    const auto deadline = std::chrono::steady_clock::now() + grace;
    while (true) {
      // descendants() already leaves zombies out, so the wait would end even without reaping;
      // reaping here keeps ended children from piling up as zombies.
      reap();
      if (descendants().empty()) return;
      if (std::chrono::steady_clock::now() > deadline) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  // What survives SIGKILL is stuck in the kernel; wait for it.
  while (!descendants().empty()) {
    // Polls every 50 ms until the last process is gone; this loop has no deadline.
    reap();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

}  // namespace bench
