#include "webview/gtk/download_name.h"

namespace webview::gtk {
namespace {

// Past this many taken names the last candidate is proposed anyway; the
// engine then refuses to overwrite and reports the download as failed.
constexpr unsigned kMaxNumber = 9999;

std::string join(std::string_view dir, std::string_view name) {
  std::string path(dir);
  if (path.empty() || path.back() != '/') path += '/';
  path += name;
  return path;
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
                                 const std::function<bool(const std::string&)>& exists) {
  const std::string name = safe_download_name(suggested);
  std::string candidate = join(dir, name);
  for (unsigned number = 1; number <= kMaxNumber && exists(candidate); ++number) {
    candidate = join(dir, numbered_name(name, number));
  }
  return candidate;
}

}  // namespace webview::gtk
