// Where the running application is installed, and whether it may update
// itself there.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "update/service.h"

namespace update {

// The file at the root of an installation folder that says the folder holds
// this application and nothing else; the installer and every update bundle
// write it. Its content is the line kMarkerContent.
inline constexpr std::string_view kMarkerName = ".zeva-notara-installation";
inline constexpr std::string_view kMarkerContent = "org.zeva.notara.desktop";

// Why an installation cannot be replaced by an update.
struct NotUpdatable {
  // The system's package manager installed it and brings its updates.
  bool system_package = false;
  std::string error;  // English, for the failure notice
};

// The path of the running program, links resolved.
std::expected<std::filesystem::path, std::string> running_program();

// The installation of `program` (an absolute path, links resolved): the
// folder above its bin folder, when that folder carries the marker and is
// not a folder the system or the user's home shares with other software.
std::expected<Installation, NotUpdatable> locate_installation(const std::filesystem::path& program);

// The installation the settings point at: their program, else the running one.
std::expected<Installation, NotUpdatable> own_installation(const ServiceSettings& settings);

// Whether `dir` carries a valid marker (a regular file, not a link).
bool has_marker(const std::filesystem::path& dir);

}  // namespace update
