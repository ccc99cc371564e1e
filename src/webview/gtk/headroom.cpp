#include "webview/gtk/headroom.h"

#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace webview::gtk {
namespace {

// A view takes a few descriptors and a thread here, and starting its web
// process takes more for a while (pipes, sockets, the child's set-up); in
// the engine's sandbox that process comes with two of bubblewrap.
constexpr rlim_t kSpareDescriptors = 32;
constexpr rlim_t kSpareTasks = 18;
// Measured with the launcher shown: some 25 tasks in this process and the
// engine's network and web processes together, more once pages load, and
// with the sandbox 6 more (the web process's two bubblewrap processes, the
// bus proxy and two of its own). Short of them the engine's processes fail
// to start their threads and the window stays empty, or the engine ends the
// program.
constexpr rlim_t kSpareTasksFirstView = 46;

constexpr std::string_view kNoRoom = "Ressources insuffisantes pour ouvrir une fenêtre.";

struct DirClose {
  void operator()(DIR* dir) const { closedir(dir); }
};
using DirPtr = std::unique_ptr<DIR, DirClose>;

// Entries of a folder other than "." and ".."; none when it cannot be read.
std::optional<std::size_t> count_entries(const char* path) {
  DirPtr dir(opendir(path));
  if (!dir) return std::nullopt;
  std::size_t count = 0;
  while (const dirent* entry = readdir(dir.get())) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") ++count;
  }
  return count;
}

// Processes and threads of the user, as the process limit counts them.
std::optional<std::size_t> user_tasks() {
  DirPtr proc(opendir("/proc"));
  if (!proc) return std::nullopt;
  const uid_t user = getuid();
  std::size_t count = 0;
  while (const dirent* entry = readdir(proc.get())) {
    const std::string_view name = entry->d_name;
    if (name.empty() || name.find_first_not_of("0123456789") != std::string_view::npos) continue;
    const std::string folder = "/proc/" + std::string(name);
    struct stat info {};
    if (stat(folder.c_str(), &info) != 0 || info.st_uid != user) continue;
    count += count_entries((folder + "/task").c_str()).value_or(1);
  }
  return count;
}

}  // namespace

void raise_open_file_limit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == limit.rlim_max) return;
  limit.rlim_cur = limit.rlim_max;
  setrlimit(RLIMIT_NOFILE, &limit);
}

std::expected<void, std::string> room_for_web_view(bool first_view) {
  rlimit files{};
  if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY) {
    // Reading the folder itself takes a descriptor: none free reads as full.
    const auto open = count_entries("/proc/self/fd");
    if (!open || *open + kSpareDescriptors > files.rlim_cur)
      return std::unexpected(std::string(kNoRoom));
  }
  rlimit tasks{};
  // The superuser is not held to the process limit.
  if (geteuid() != 0 && getrlimit(RLIMIT_NPROC, &tasks) == 0 && tasks.rlim_cur != RLIM_INFINITY) {
    const auto running = user_tasks();
    const rlim_t spare = first_view ? kSpareTasksFirstView : kSpareTasks;
    if (running && *running + spare > tasks.rlim_cur) return std::unexpected(std::string(kNoRoom));
  }
  return {};
}

}  // namespace webview::gtk
