// The installed application: where it lives, and replacing it by the content
// of an update package.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "update/service.h"

namespace update {

// The installation of the running program: <dir>/bin/<program>.
std::expected<Installation, std::string> running_installation();

// Replaces the installation folder by the package's content. The package is
// extracted beside the folder, checked to hold bin/<program>, then swapped in
// with one atomic exchange where the file system allows it (else two renames,
// undone on failure). On failure the installation is left as it was.
std::expected<void, std::string> replace_installation(std::string_view package,
                                                      const Installation& installation);

// The running process's argument vector (empty when it cannot be read).
std::vector<std::string> own_arguments();

}  // namespace update
