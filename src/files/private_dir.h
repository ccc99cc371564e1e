// Folders that only this account may enter: where the application keeps its
// settings and the pages' data.
#pragma once

#include <expected>
#include <filesystem>

namespace files {

enum class NotPrivate {
  missing,         // no such folder (narrow_dir only)
  not_created,     // it, or a parent, could not be made
  foreign,         // not a folder, or another account's
  open_to_others,  // ours, but its permissions could not be narrowed
};

// Takes group and other permissions away from an existing folder of this
// account; never creates anything. A link to a folder is judged by that folder.
std::expected<void, NotPrivate> narrow_dir(const std::filesystem::path& dir);

// Creates the folder and its missing parents with mode 0700, as the XDG base
// directory rules ask; an existing folder is narrowed as above.
std::expected<void, NotPrivate> make_private_dir(const std::filesystem::path& dir);

}  // namespace files
