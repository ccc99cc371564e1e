/*
 * Keeps one process-wide descriptor for the start-up mark file. start_from_env opens the file once
 * from the environment variable, mark appends a timestamped line from any thread, and enabled
 * reports whether the file is open.
 */
#include "timeline/timeline.h"

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace timeline {
namespace {

// Stays -1 until the file opens.
std::atomic<int> file{-1};

}  // namespace

void start_from_env() {
  const char* path = std::getenv(kVariable);
  // An empty value counts as unset, and a second call keeps the file that is already open.
  if (!path || !*path || file.load() >= 0) return;
  const int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd >= 0) file.store(fd);
}

bool enabled() {
  return file.load(std::memory_order_relaxed) >= 0;
}

void mark(std::string_view name) {
  const int fd = file.load(std::memory_order_relaxed);
  if (fd < 0) return;
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  char stamp[32];
  // Microseconds are the nanoseconds divided by 1000, padded to six digits, so 3 s and 5,000,000
  // ns print as 3.005000.
  const int length = std::snprintf(stamp, sizeof stamp, "%lld.%06ld ",
                                   static_cast<long long>(now.tv_sec), now.tv_nsec / 1000);
  std::string line(stamp, static_cast<std::size_t>(length));
  line.append(name);
  line += '\n';
  // One write per line: O_APPEND keeps lines from several threads whole.
  (void)!write(fd, line.data(), line.size());
}

}  // namespace timeline
