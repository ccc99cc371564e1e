// A private temporary directory, removed with everything in it at scope exit.
#pragma once

#include <filesystem>

namespace test_https {

class TempDir {
 public:
  TempDir();  // mkdtemp under the system temporary folder; throws on failure
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace test_https
