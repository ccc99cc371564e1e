#include "webview/gtk/download_name.h"

#include <unistd.h>

#include <algorithm>

namespace webview::gtk {
namespace {

// Past this many taken names the last candidate is proposed anyway; the
// engine then refuses to overwrite and reports the download as failed.
constexpr unsigned kMaxNumber = 9999;
// Longer "extensions" are part of the name and may be cut.
constexpr std::size_t kMaxExtensionBytes = 32;
constexpr std::size_t kInProgressSuffixBytes = kInProgressSuffix.size();

std::string join(std::string_view dir, std::string_view name) {
  std::string path(dir);
  if (path.empty() || path.back() != '/') path += '/';
  path += name;
  return path;
}

bool is_continuation(char byte) {
  return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

// At most `limit` bytes, never ending inside a UTF-8 sequence.
std::string_view cut_bytes(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return text;
  std::size_t end = limit;
  while (end > 0 && is_continuation(text[end])) --end;
  return text.substr(0, end);
}

}  // namespace

std::string safe_download_name(std::string_view suggested) {
  // Only the last component: a suggested name must never leave the folder.
  const auto slash = suggested.rfind('/');
  std::string_view name = slash == std::string_view::npos ? suggested : suggested.substr(slash + 1);
  if (name.empty() || name == "." || name == ".." || name.find('\0') != std::string_view::npos) {
    return std::string(kFallbackDownloadName);
  }
  return std::string(name);
}

std::string fit_name(std::string_view name, std::size_t limit) {
  if (name.size() <= limit) return std::string(name);
  std::string_view extension;
  if (const auto dot = name.rfind('.'); dot != std::string_view::npos && dot > 0) {
    extension = name.substr(dot);
    if (extension.size() > kMaxExtensionBytes || extension.size() >= limit) extension = {};
  }
  const std::string_view stem = name.substr(0, name.size() - extension.size());
  std::string out(cut_bytes(stem, limit - extension.size()));
  out += extension;
  return out;
}

std::string numbered_name(std::string_view name, unsigned number) {
  const auto dot = name.find('.');
  const std::string_view stem = name.substr(0, dot);
  const std::string_view rest =
      dot == std::string_view::npos ? std::string_view{} : name.substr(dot);
  std::string out(stem);
  out += " (" + std::to_string(number) + ")";
  out += rest;
  return out;
}

std::string unique_download_path(std::string_view dir, std::string_view suggested,
                                 const std::function<bool(const std::string&)>& taken,
                                 std::size_t name_limit) {
  const std::string name = fit_name(safe_download_name(suggested), name_limit);
  std::string candidate = join(dir, name);
  for (unsigned number = 1; number <= kMaxNumber && taken(candidate); ++number) {
    // Room for the number first, so that it is never the part cut away.
    const std::size_t marker = numbered_name("", number).size();
    candidate = join(dir, numbered_name(fit_name(name, name_limit - marker), number));
  }
  return candidate;
}

std::size_t name_limit_of(const std::string& dir) {
  const long limit = ::pathconf(dir.c_str(), _PC_NAME_MAX);
  const std::size_t name_max = limit > 0 ? static_cast<std::size_t>(limit) : kMaxNameBytes;
  // Never below a usable length, whatever the file system reports.
  return std::max<std::size_t>(name_max, 64) - kInProgressSuffixBytes;
}

}  // namespace webview::gtk
