// Replacing an installation folder by the content of an update package.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "update/service.h"

namespace update {

// Replaces the installation folder by the package's content. The package is
// extracted into a staging folder beside the installation, checked to hold
// bin/<program> and the installation marker, then swapped in with one atomic
// exchange where the file system allows it (else two renames, undone on
// failure). The installation and the staging folder stay locked throughout,
// and what an interrupted earlier update left is removed first. On failure
// the installation is left as it was and no staging folder remains.
std::expected<void, std::string> replace_installation(std::string_view package,
                                                      const Installation& installation);

// Removes the staging folders that an interrupted update of this
// installation left beside it; those an update in progress holds are kept.
void remove_leftovers(const Installation& installation);

}  // namespace update
