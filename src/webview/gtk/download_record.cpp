/*
 * Keeps the set of download destinations in a record file as null-terminated paths. add and remove
 * rewrite the file only when the set changes, writing a temporary file and renaming it over the
 * record. At the next start, clean_previous_run reads the record, removes each destination's
 * partial files, then deletes the record. remove_partial_files removes only regular files: the
 * in-progress file, and the final name while it is empty.
 */
#include "webview/gtk/download_record.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string_view>

#include "webview/gtk/download_name.h"

namespace webview::gtk {
namespace {

// The most a record can hold: more than enough for every download at once.
constexpr std::size_t kMaxRecordBytes = 4 << 20;

// A regular file (never through a link), and its size.
std::optional<off_t> regular_size(const std::string& path) {
  // lstat does not follow a symbolic link, so a link is never reported as a regular file.
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  return info.st_size;
}

std::optional<std::string> read_record(const std::filesystem::path& file) {
  // O_NOFOLLOW refuses a link as the record, and O_NONBLOCK keeps a FIFO from blocking the open.
  // fstat then rejects anything that is not a regular file.
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  std::string text;
  struct stat info {};
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
      static_cast<std::size_t>(info.st_size) <= kMaxRecordBytes) {
    char buffer[8192];
    for (;;) {
      const ssize_t got = ::read(fd, buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      // Stops at end of file, on an error, or before the text would exceed 4 MiB, keeping what was
      // read so far.
      if (got <= 0 || text.size() + static_cast<std::size_t>(got) > kMaxRecordBytes) break;
      text.append(buffer, static_cast<std::size_t>(got));
    }
  }
  ::close(fd);
  return text;
}

// Loops because write may accept only part of the data; EINTR is retried.
bool write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t written = ::write(fd, data.data(), data.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

}  // namespace

std::vector<std::string> remove_partial_files(const std::string& destination) {
  std::vector<std::string> removed;
  // Empty or relative destinations are never removed.
  if (destination.empty() || destination.front() != '/') return removed;
  // The engine's in-progress file is the destination followed by .wkdownload.
  const std::string in_progress = destination + std::string(kInProgressSuffix);
  // The in-progress file is removed at any size. The final name goes only when it is an existing
  // regular file of size 0; a missing file gives nullopt, which is not equal to 0.
  if (regular_size(in_progress) && ::unlink(in_progress.c_str()) == 0)
    removed.push_back(in_progress);
  // The engine holds the final name with an empty file until the end.
  if (regular_size(destination) == 0 && ::unlink(destination.c_str()) == 0)
    removed.push_back(destination);
  return removed;
}

DownloadRecord::DownloadRecord(std::filesystem::path file) : file_(std::move(file)) {}

std::vector<std::string> DownloadRecord::clean_previous_run() {
  std::vector<std::string> removed;
  // With no record path, nothing is read or removed.
  if (file_.empty()) return removed;
  const auto text = read_record(file_);
  if (!text) return removed;
  // Paths, each ended by a null byte: the one byte no path holds.
  std::string_view rest = *text;
  // Example: "a\0b\0" cleans a, then b. Bytes after the last null are ignored, and the record is
  // deleted even if some removals fail.
  for (auto end = rest.find('\0'); end != std::string_view::npos; end = rest.find('\0')) {
    for (std::string& path : remove_partial_files(std::string(rest.substr(0, end))))
      removed.push_back(std::move(path));
    rest.remove_prefix(end + 1);
  }
  ::unlink(file_.c_str());
  return removed;
}

void DownloadRecord::add(const std::string& destination) {
  // A duplicate destination does not insert, so the file is not rewritten.
  if (destinations_.insert(destination).second) save();
}

void DownloadRecord::remove(const std::string& destination) {
  // Only an actual erase rewrites the record.
  if (destinations_.erase(destination) > 0) save();
}

void DownloadRecord::save() const {
  if (file_.empty()) return;
  // An empty set deletes the record instead of writing an empty file.
  if (destinations_.empty()) {
    ::unlink(file_.c_str());
    return;
  }
  // Whole or not at all: written beside, then renamed over the record.
  std::string text;
  // std::set order makes the paths come out sorted.
  for (const std::string& destination : destinations_) text += destination + '\0';
  const std::string tmp = file_.string() + ".tmp";
  ::unlink(tmp.c_str());
  // O_EXCL fails if the temporary file exists, hence the unlink just before it; mode 0600 makes it
  // readable by the user alone.
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return;
  const bool written = write_all(fd, text);
  // The rename happens only when every byte was written and close succeeded; otherwise the
  // temporary file is removed and the old record stays.
  if (::close(fd) != 0 || !written || ::rename(tmp.c_str(), file_.c_str()) != 0)
    ::unlink(tmp.c_str());
}

}  // namespace webview::gtk
