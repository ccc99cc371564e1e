// Reading a file that is only ever small (the settings, an older address):
// whatever sits at its name — a pipe nobody writes to, a device that never
// ends, a file grown huge — must neither hold up the start nor fill memory.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace settings {

// Larger than any settings file the program writes or a person edits.
inline constexpr std::size_t kMaxSettingsBytes = 1 << 20;

// The whole content of a regular file (a link to one is followed) of at
// most `max_bytes`; none for anything else, at once: missing, unreadable,
// not a regular file (a pipe, a device, a folder), or larger.
std::optional<std::string> read_small_file(const std::filesystem::path& path,
                                           std::size_t max_bytes = kMaxSettingsBytes);

}  // namespace settings
