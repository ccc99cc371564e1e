// Where a download lands in the Downloads folder: a safe file name that fits
// the file system, and the " (1)", " (2)"… rule for names already taken.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace webview::gtk {

// Used when the engine suggests nothing usable.
inline constexpr std::string_view kFallbackDownloadName = "telechargement-zeva";
// The engine writes to the name followed by this, and renames it once complete.
inline constexpr std::string_view kInProgressSuffix = ".wkdownload";
// The longest file name, in bytes, of the usual file systems.
inline constexpr std::size_t kMaxNameBytes = 255;

// The last path component of the suggested name; never "", "." or "..".
std::string safe_download_name(std::string_view suggested);

// The name cut to at most `limit` bytes on a UTF-8 character boundary,
// keeping its extension (from its last full stop) when that is short.
std::string fit_name(std::string_view name, std::size_t limit);

// "rapport.final.pdf", 1 → "rapport (1).final.pdf": the number goes before
// the first full stop.
std::string numbered_name(std::string_view name, unsigned number);

// dir/name, or the first numbered variant that is not taken; every candidate
// fits in `name_limit` bytes.
std::string unique_download_path(std::string_view dir, std::string_view suggested,
                                 const std::function<bool(const std::string&)>& taken,
                                 std::size_t name_limit = kMaxNameBytes);

// The longest name a download may take in the folder, in bytes: what its
// file system accepts, less the suffix of the engine's file in progress
// (the name followed by ".wkdownload").
std::size_t name_limit_of(const std::string& dir);

}  // namespace webview::gtk
