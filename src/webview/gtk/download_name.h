// Where a download lands in the Downloads folder: a safe file name and the
// " (1)", " (2)"… rule for names already taken.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace webview::gtk {

// Used when the engine suggests nothing usable.
inline constexpr std::string_view kFallbackDownloadName = "telechargement-zeva";

// The last path component of the suggested name; never "", "." or "..".
std::string safe_download_name(std::string_view suggested);

// "rapport.final.pdf", 1 → "rapport (1).final.pdf": the number goes before
// the first full stop.
std::string numbered_name(std::string_view name, unsigned number);

// dir/name, or the first numbered variant that does not exist yet.
std::string unique_download_path(std::string_view dir, std::string_view suggested,
                                 const std::function<bool(const std::string&)>& exists);

}  // namespace webview::gtk
