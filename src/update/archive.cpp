/*
 * Unpacks a gzip-compressed tar archive held in memory into an existing staging folder.
 * extract_package reads the entries in order, and member_path turns each name into components
 * below the folder. open_folder then walks to the parent folder by descriptor from the root,
 * creating folders as needed and never passing through a link. Each entry then becomes a hard
 * link, folder, file or symbolic link. write_file adds each file's extracted length to a running
 * total that ExtractLimits caps, and the limits also cap the number of entries. Symbolic links are
 * made as they come and recorded in a map, which stays_inside checks once the last entry is read.
 */
#include "update/archive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <archive.h>
#include <archive_entry.h>

#include "posix/unique_fd.h"

namespace update {
namespace {

// Frees the libarchive reader on every return path of extract_package.
struct ReadDeleter {
  void operator()(archive* a) const { archive_read_free(a); }
};
using Reader = std::unique_ptr<archive, ReadDeleter>;

using Fd = posix::UniqueFd;

using Components = std::vector<std::string>;

// Each refusal converts to whichever std::expected its caller returns.
std::unexpected<std::string> refuse(std::string what) {
  return std::unexpected(std::move(what));
}

std::string joined(const Components& parts) {
  std::string text;
  for (const auto& part : parts) text += (text.empty() ? "" : "/") + part;
  return text;
}

// An archive member name as components below the folder: "./" and empty
// components are dropped; absolute names and ".." are refused.
std::expected<Components, std::string> member_path(std::string_view name) {
  // This is checked before splitting, because the split drops empty components and would turn
  // "/etc" into "etc".
  if (name.starts_with('/'))
    return refuse("the update archive holds an absolute path: " + std::string(name));
  Components parts;
  while (!name.empty()) {
    const std::size_t slash = name.find('/');
    const std::string_view part = name.substr(0, slash);
    // A ".." is refused anywhere, even where the path would come back inside, as in "a/../b".
    if (part == "..")
      return refuse("the update archive holds a path that leaves its folder: " + std::string(name));
    // For example, "./a//b/" yields a and b, while "./" yields nothing, which the caller reads as
    // the folder itself.
    if (!part.empty() && part != ".") parts.emplace_back(part);
    if (slash == std::string_view::npos) break;
    name.remove_prefix(slash + 1);
  }
  return parts;
}

std::string read_error(archive* reader) {
  const char* text = archive_error_string(reader);
  return "the update archive cannot be read: " + std::string(text ? text : "unknown error");
}

std::string errno_text(int error) {
  return std::strerror(error);
}

// Opens the folder `parts` below `root`, creating missing folders, and never
// following a symbolic link on the way.
std::expected<Fd, std::string> open_folder(int root, const Components& parts, std::size_t count) {
  // Works on a duplicate, so moving a new descriptor into current never closes the caller's root.
  Fd current(::dup(root));
  if (!current) return refuse("cannot open the staging folder: " + errno_text(errno));
  for (std::size_t i = 0; i < count; ++i) {
    const char* name = parts[i].c_str();
    // An existing entry is accepted here; openat then decides whether it is really a folder.
    if (::mkdirat(current.get(), name, 0755) != 0 && errno != EEXIST)
      return refuse("cannot create " + joined({parts.begin(), parts.begin() + i + 1}) + ": " +
                    errno_text(errno));
    // O_NOFOLLOW together with O_DIRECTORY fails on a symbolic link or a file, including links
    // this extraction created earlier.
    Fd next(::openat(current.get(), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!next)
      return refuse("the update archive writes through a link or a file: " +
                    joined({parts.begin(), parts.begin() + i + 1}));
    current = std::move(next);
  }
  return current;
}

std::string too_large(const ExtractLimits& limits) {
  return "the update archive is larger than " + std::to_string(limits.max_total_bytes) +
         " bytes once extracted";
}

// Counts what the file will measure, holes included: a sparse entry declares
// far more than its data blocks hold, and the file is extended to that size.
std::expected<void, std::string> write_file(archive* reader, archive_entry* entry, int folder,
                                            const std::string& name, mode_t mode,
                                            std::size_t& total, const ExtractLimits& limits,
                                            const std::string& path) {
  // The subtraction cannot wrap: every file is checked against room before it is counted, so total
  // never passes the limit.
  const uint64_t room = limits.max_total_bytes - total;
  // Checks that the range ends within room, in a form that cannot overflow. With room 100, offset
  // 90 and size 20, the check fails because 20 > 10.
  const auto within = [room](la_int64_t offset, std::size_t size) {
    return offset >= 0 && static_cast<uint64_t>(offset) <= room &&
           size <= room - static_cast<uint64_t>(offset);
  };
  if (!within(archive_entry_size(entry), 0)) return refuse(too_large(limits));
  // Starts from the declared size, so a file whose data ends early still counts its full declared
  // length.
  uint64_t length = static_cast<uint64_t>(archive_entry_size(entry));

  Fd out(
      ::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
  if (!out)
    return refuse("cannot write " + path + " from the update archive: " + errno_text(errno));
  const void* block = nullptr;
  size_t size = 0;
  la_int64_t offset = 0;
  for (;;) {
    const int status = archive_read_data_block(reader, &block, &size, &offset);
    if (status != ARCHIVE_OK && status != ARCHIVE_EOF) return refuse(read_error(reader));
    // At the end, the offset is where the entry ends.
    if (!within(offset, size)) return refuse(too_large(limits));
    // length tracks the farthest byte reached; a 512-byte block at offset 4096 makes it at least
    // 4608.
    length = std::max(length, static_cast<uint64_t>(offset) + size);
    if (status == ARCHIVE_EOF) break;
    // Sparse files come as blocks with holes between them.
    const char* data = static_cast<const char*>(block);
    for (std::size_t written = 0; written < size;) {
      const ssize_t n = ::pwrite(out.get(), data + written, size - written,
                                 static_cast<off_t>(offset) + static_cast<off_t>(written));
      if (n < 0) {
        // An interrupted write is retried, and a short write continues from where it stopped.
        if (errno == EINTR) continue;
        return refuse("cannot write " + path + ": " + errno_text(errno));
      }
      written += static_cast<std::size_t>(n);
    }
  }
  // Adds the larger of the declared size and the farthest byte reached.
  total += length;
  // A file that ends in a hole gets its full length.
  struct stat info {};
  if (::fstat(out.get(), &info) == 0 && length > static_cast<uint64_t>(info.st_size) &&
      ::ftruncate(out.get(), static_cast<off_t>(length)) != 0)
    return refuse("cannot write " + path + ": " + errno_text(errno));
  // Each file is flushed before the next entry is read.
  if (::fsync(out.get()) != 0) return refuse("cannot write " + path + ": " + errno_text(errno));
  return {};
}

// Resolves a link target the way the system would, within the extracted
// tree: links met on the way are followed, ".." may not climb above the
// folder, and absolute targets are never accepted.
bool stays_inside(const Components& link, const std::map<std::string, std::string>& links) {
  // Starts in the folder that holds the link, since a relative target resolves from there.
  Components at(link.begin(), link.end() - 1);
  std::vector<std::string> pending;  // components still to walk, last first
  // Pushes the components in reverse so that pending.back() is the next one to walk. Empty parts
  // from "a//b" are kept here and skipped later.
  auto push_target = [&pending](std::string_view target) {
    std::vector<std::string> parts;
    while (true) {
      const std::size_t slash = target.find('/');
      parts.emplace_back(target.substr(0, slash));
      if (slash == std::string_view::npos) break;
      target.remove_prefix(slash + 1);
    }
    pending.insert(pending.end(), parts.rbegin(), parts.rend());
  };
  // The link itself is in the map, because extract_package records it under this same joined path.
  const std::string& first = links.at(joined(link));
  if (first.starts_with('/')) return false;
  push_target(first);

  int hops = 0;
  while (!pending.empty()) {
    const std::string part = std::move(pending.back());
    pending.pop_back();
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // Climbing above the folder fails: from "a/l", the target "../../x" pops a and then finds
      // nothing left to pop.
      if (at.empty()) return false;
      at.pop_back();
      continue;
    }
    at.push_back(part);
    const auto found = links.find(joined(at));
    // Not a link (a folder, a file or a name that does not exist), so the walk continues below it.
    if (found == links.end()) continue;
    // Following more than 40 links fails, so a cycle such as a→b, b→a ends in refusal.
    if (++hops > 40 || found->second.starts_with('/')) return false;
    // The link's own name is replaced by its target, which resolves relative to the link's folder.
    at.pop_back();
    push_target(found->second);
  }
  return true;
}

}  // namespace

std::expected<void, std::string> extract_package(std::string_view bytes,
                                                 const std::filesystem::path& dir,
                                                 const ExtractLimits& limits) {
  const Reader reader(archive_read_new());
  if (!reader) return refuse("cannot read the update archive");
  // Only the gzip filter and the tar formats are enabled on the reader.
  if (archive_read_support_filter_gzip(reader.get()) != ARCHIVE_OK ||
      archive_read_support_format_tar(reader.get()) != ARCHIVE_OK)
    return refuse("cannot read the update archive");
  if (archive_read_open_memory(reader.get(), bytes.data(), bytes.size()) != ARCHIVE_OK)
    return refuse(read_error(reader.get()));

  // Every later step works relative to this descriptor, and O_NOFOLLOW refuses a staging folder
  // that is itself a link.
  const Fd root(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!root) return refuse("cannot open the staging folder: " + errno_text(errno));

  std::map<std::string, std::string> links;  // path below the folder → target
  std::size_t total = 0;
  std::size_t entries = 0;
  for (;;) {
    archive_entry* entry = nullptr;
    const int status = archive_read_next_header(reader.get(), &entry);
    if (status == ARCHIVE_EOF) break;
    // ARCHIVE_WARN still yields a usable header, so it is let through.
    if (status != ARCHIVE_OK && status != ARCHIVE_WARN) return refuse(read_error(reader.get()));
    // Entries are counted before any skip, so "./" counts too; with max_entries 2, the third
    // header fails.
    if (++entries > limits.max_entries) return refuse("the update archive has too many entries");

    const char* raw_name = archive_entry_pathname(entry);
    if (!raw_name) return refuse("the update archive holds an unreadable path");
    auto parts = member_path(raw_name);
    if (!parts) return std::unexpected(parts.error());
    if (parts->empty()) continue;  // the folder itself
    const std::string path = joined(*parts);

    // Creates every parent except the last component, which is the entry's own name.
    auto folder = open_folder(root.get(), *parts, parts->size() - 1);
    if (!folder) return std::unexpected(folder.error());
    const std::string& name = parts->back();
    // Set-user-id, set-group-id and sticky bits are never carried over.
    const mode_t mode = archive_entry_perm(entry) & 0777;

    // A hard link is handled before the type switch, and it adds nothing to total because it
    // shares an existing file's data.
    if (const char* hardlink = archive_entry_hardlink(entry)) {
      auto target = member_path(hardlink);
      if (!target) return std::unexpected(target.error());
      if (target->empty()) return refuse("the update archive links to its own folder: " + path);
      auto target_folder = open_folder(root.get(), *target, target->size() - 1);
      if (!target_folder) return std::unexpected(target_folder.error());
      // The target must already exist as a regular file, which means an earlier entry made it;
      // folders, links and missing names are refused.
      struct stat info {};
      if (::fstatat(target_folder->get(), target->back().c_str(), &info, AT_SYMLINK_NOFOLLOW) !=
              0 ||
          !S_ISREG(info.st_mode))
        return refuse("the update archive holds a hard link to something other than a file: " +
                      path);
      if (::linkat(target_folder->get(), target->back().c_str(), folder->get(), name.c_str(), 0) !=
          0)
        return refuse("cannot link " + path + ": " + errno_text(errno));
      continue;
    }

    switch (archive_entry_filetype(entry)) {
      case AE_IFDIR: {
        // Owner bits are added so that later entries can still be created inside the folder.
        if (::mkdirat(folder->get(), name.c_str(), mode | 0700) != 0) {
          struct stat info {};
          // An existing folder is accepted, such as one open_folder made for a nested entry met
          // first; a file or link at that name is not.
          if (errno != EEXIST ||
              ::fstatat(folder->get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
              !S_ISDIR(info.st_mode))
            return refuse("cannot create " + path + ": " + errno_text(errno));
        }
        break;
      }
      case AE_IFREG: {
        auto written =
            write_file(reader.get(), entry, folder->get(), name, mode, total, limits, path);
        if (!written) return written;
        break;
      }
      case AE_IFLNK: {
        const char* target = archive_entry_symlink(entry);
        // An empty target is refused, and an absolute one is refused at once, while relative
        // targets wait for the final check.
        if (!target || !*target) return refuse("the update archive holds an empty link: " + path);
        if (target[0] == '/')
          return refuse("the update archive holds a link that leaves its folder: " + path);
        // The link is created now, but open_folder and O_EXCL keep later entries from writing
        // through it.
        if (::symlinkat(target, folder->get(), name.c_str()) != 0)
          return refuse("cannot create the link " + path + ": " + errno_text(errno));
        // Stored under the joined path, which is the key stays_inside looks up.
        links.emplace(path, target);
        break;
      }
      default:
        return refuse("the update archive holds a device, FIFO or socket: " + path);
    }
  }

  // Links are judged once the whole tree is known: a link added later may
  // change where an earlier one leads.
  for (const auto& [path, target] : links) {
    // Parsing the stored path again gives back the components it was joined from.
    auto parts = member_path(path);
    if (!parts || !stays_inside(*parts, links))
      return refuse("the update archive holds a link that leaves its folder: " + path);
  }
  // Success comes only after every entry is written and every link is checked.
  return {};
}

}  // namespace update
