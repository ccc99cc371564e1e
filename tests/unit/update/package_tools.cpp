/*
 * Builds material for update tests. Helpers do Base64 with libsodium and read or write whole
 * files, SigningKey runs the minisign command through run(), and make_tar_gz writes
 * gzip-compressed pax archives into memory through a libarchive write callback. A SigningKey's
 * methods share files in its folder: the constructor creates key.sec and key.pub, public_key reads
 * key.pub, and each sign call overwrites signed.bin and signed.bin.minisig. Failing file access
 * and failing minisign runs throw std::runtime_error.
 */
#include "package_tools.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>

#include <archive.h>
#include <archive_entry.h>
#include <sodium.h>

// The child gets this process's environment, so PATH and any variables the test has set reach
// minisign.
extern char** environ;

namespace update_test {
namespace fs = std::filesystem;
namespace {

// Runs a program with this argument vector, stdin from /dev/null, and
// returns its exit status.
int run(std::vector<std::string> argv) {
  // Both stdin and stdout of the child go to /dev/null, while stderr is inherited.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  std::vector<char*> args;
  // argv is a by-value copy, so the pointers into its strings stay valid until run returns.
  for (auto& arg : argv) args.push_back(arg.data());
  args.push_back(nullptr);
  pid_t pid = 0;
  // posix_spawnp looks up args[0], such as "minisign", on PATH.
  const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // A failed spawn, a failed wait or a child ended by a signal all give -1, and callers treat any
  // nonzero result as failure.
  if (spawned != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// These deleters let unique_ptr free the writer and entries even when an exception leaves
// make_tar_gz.
struct WriterDeleter {
  void operator()(archive* a) const { archive_write_free(a); }
};
struct EntryDeleter {
  void operator()(archive_entry* e) const { archive_entry_free(e); }
};

// The client data is the output std::string, so each block of compressed bytes is appended to it.
// Returning the full size reports the whole block as written.
la_ssize_t append(archive*, void* user, const void* data, size_t size) {
  static_cast<std::string*>(user)->append(static_cast<const char*>(data), size);
  return static_cast<la_ssize_t>(size);
}

}  // namespace

std::string base64(std::string_view bytes) {
  // ENCODED_LEN counts a terminating NUL. For example, 3 bytes become 4 characters, so the buffer
  // holds 5.
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const fs::path& path, std::string_view content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  // A file that could not be opened also fails the write, so this one check covers both cases.
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

SigningKey::SigningKey(fs::path dir) : dir_(std::move(dir)) {
  fs::create_directories(dir_);
  // "-W" makes a key without a password, so signing needs no input on stdin. "-f" overwrites any
  // key pair already in the folder.
  if (run({"minisign", "-G", "-W", "-f", "-p", (dir_ / "key.pub").string(), "-s",
           (dir_ / "key.sec").string()}) != 0)
    throw std::runtime_error("minisign -G failed");
}

std::string SigningKey::public_key() const {
  return base64(read_file(dir_ / "key.pub"));
}

std::string SigningKey::sign(std::string_view data, bool legacy,
                             std::string_view trusted_comment) const {
  const fs::path file = dir_ / "signed.bin";
  const fs::path signature = dir_ / "signed.bin.minisig";
  write_file(file, data);
  std::vector<std::string> argv{"minisign", "-S",
                                "-s",       (dir_ / "key.sec").string(),
                                "-m",       file.string(),
                                "-x",       signature.string(),
                                "-t",       std::string(trusted_comment)};
  // The "-l" flag goes right after "-S", in front of the options that take values.
  if (legacy) argv.insert(argv.begin() + 2, "-l");
  if (run(argv) != 0) throw std::runtime_error("minisign -S failed");
  return base64(read_file(signature));
}

std::string make_tar_gz(const std::vector<Entry>& entries) {
  std::string out;
  const std::unique_ptr<archive, WriterDeleter> owned(archive_write_new());
  archive* const writer = owned.get();
  // The archive is gzip-compressed in pax-restricted tar format.
  archive_write_add_filter_gzip(writer);
  archive_write_set_format_pax_restricted(writer);
  // No zero padding after the compressed stream: the archive ends where gzip does.
  archive_write_set_bytes_in_last_block(writer, 1);
  // No open or close callbacks are given; append receives &out as its client data.
  if (archive_write_open(writer, &out, nullptr, append, nullptr) != ARCHIVE_OK)
    throw std::runtime_error("archive_write_open failed");
  for (const Entry& e : entries) {
    const std::unique_ptr<archive_entry, EntryDeleter> owned_entry(archive_entry_new());
    archive_entry* const entry = owned_entry.get();
    archive_entry_set_pathname(entry, e.path.c_str());
    archive_entry_set_perm(entry, e.mode);
    // A fixed modification time keeps entries independent of the clock.
    archive_entry_set_mtime(entry, 1700000000, 0);
    switch (e.kind) {
      case Entry::Kind::file:
        archive_entry_set_filetype(entry, AE_IFREG);
        // Only regular files get a size. Every other kind is written as a header alone.
        archive_entry_set_size(entry, static_cast<la_int64_t>(e.content.size()));
        break;
      case Entry::Kind::dir:
        archive_entry_set_filetype(entry, AE_IFDIR);
        break;
      case Entry::Kind::symlink:
        archive_entry_set_filetype(entry, AE_IFLNK);
        archive_entry_set_symlink(entry, e.content.c_str());
        break;
      case Entry::Kind::hardlink:
        // A hard link is typed as a regular file and given a link target. No data follows it,
        // because only the file kind writes data below.
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_hardlink(entry, e.content.c_str());
        break;
      case Entry::Kind::chardev:
        archive_entry_set_filetype(entry, AE_IFCHR);
        // The character device gets a fixed device number.
        archive_entry_set_rdev(entry, makedev(1, 3));
        break;
      case Entry::Kind::fifo:
        archive_entry_set_filetype(entry, AE_IFIFO);
        break;
    }
    archive_write_header(writer, entry);
    if (e.kind == Entry::Kind::file) archive_write_data(writer, e.content.data(), e.content.size());
  }
  // Closing flushes the end of the gzip stream into out, so out is complete only after this call.
  archive_write_close(writer);
  return out;
}

}  // namespace update_test
