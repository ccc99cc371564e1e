// Test material for update packages: minisign keys and signatures made by the
// real `minisign` command, and tar.gz archives written with libarchive.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace update_test {

std::string base64(std::string_view bytes);
std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, std::string_view content);

// A throw-away minisign key pair in its own folder.
class SigningKey {
 public:
  // Runs `minisign -G -W`; throws std::runtime_error when it fails.
  explicit SigningKey(std::filesystem::path dir);

  // Base64 of the public-key file, as the application configuration holds it.
  std::string public_key() const;
  // Base64 of the .minisig file made by `minisign -S` (legacy: `-l`, else
  // prehashed) for these bytes, with this trusted comment.
  std::string sign(std::string_view data, bool legacy = false,
                   std::string_view trusted_comment = "zeva test") const;

 private:
  std::filesystem::path dir_;
};

// One member of a test archive.
struct Entry {
  enum class Kind { file, dir, symlink, hardlink, chardev, fifo };
  Kind kind = Kind::file;
  std::string path;
  std::string content;  // file data, or the target of a link
  unsigned mode = 0644;

  static Entry file(std::string path, std::string content, unsigned mode = 0644) {
    return {Kind::file, std::move(path), std::move(content), mode};
  }
  static Entry dir(std::string path) { return {Kind::dir, std::move(path), {}, 0755}; }
  static Entry symlink(std::string path, std::string target) {
    return {Kind::symlink, std::move(path), std::move(target), 0777};
  }
  static Entry hardlink(std::string path, std::string target) {
    return {Kind::hardlink, std::move(path), std::move(target), 0644};
  }
};

// A gzip-compressed tar archive (pax) holding the entries in order.
std::string make_tar_gz(const std::vector<Entry>& entries);

}  // namespace update_test
