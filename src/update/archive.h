// Safe extraction of an update package (a gzip-compressed tar archive).
#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace update {

struct ExtractLimits {
  std::size_t max_total_bytes = std::size_t{2} << 30;  // of all files, uncompressed
  std::size_t max_entries = 100000;
};

// Extracts the archive held in memory into `dir`, an empty folder of ours.
// Only folders, regular files, symbolic links and hard links are accepted,
// and nothing may land or point outside `dir`: an absolute path, a ".."
// component, a link whose target leaves the folder, a device, a FIFO or an
// entry written through a link refuses the whole archive. What was written
// before a refusal stays in `dir`; the caller removes it.
std::expected<void, std::string> extract_package(std::string_view archive,
                                                 const std::filesystem::path& dir,
                                                 const ExtractLimits& limits = {});

}  // namespace update
