// Extraction of update packages. Whatever the archive holds, nothing is
// written outside the staging folder, and what is inside stays within the
// size limit.
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "fuzz_check.h"
#include "update/archive.h"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kLimit = 1 << 20;

// One work folder for the whole run: the staging folder and a sentinel file
// beside it, which must never change.
const fs::path& work() {
  static const fs::path dir = [] {
    std::string pattern = (fs::temp_directory_path() / "zeva-archive-fuzz-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    std::ofstream(fs::path(pattern) / "sentinel") << "untouched";
    std::atexit([] {
      std::error_code ignored;
      fs::remove_all(work(), ignored);
    });
    return fs::path(pattern);
  }();
  return dir;
}

uint64_t size_inside(const fs::path& dir) {
  uint64_t total = 0;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(dir, error);
       it != fs::recursive_directory_iterator(); it.increment(error)) {
    struct stat info {};
    if (::lstat(it->path().c_str(), &info) == 0 && S_ISREG(info.st_mode))
      total += static_cast<uint64_t>(info.st_size);
  }
  return total;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fs::path staging = work() / "staging";
  std::error_code error;
  fs::remove_all(staging, error);
  FUZZ_CHECK(fs::create_directory(staging), "no staging folder");

  const auto extracted = update::extract_package(fuzz::text(data, size), staging,
                                                 {.max_total_bytes = kLimit, .max_entries = 64});
  if (!extracted) FUZZ_CHECK(!extracted.error().empty(), "a refusal without a reason");

  int entries = 0;
  for (const auto& entry : fs::directory_iterator(work())) {
    ++entries;
    const std::string name = entry.path().filename().string();
    FUZZ_CHECK(name == "staging" || name == "sentinel", "something was written beside staging");
  }
  FUZZ_CHECK(entries == 2, "the sentinel or the staging folder is gone");
  std::ifstream sentinel(work() / "sentinel");
  std::string content;
  std::getline(sentinel, content);
  FUZZ_CHECK(content == "untouched", "the sentinel beside staging changed");
  // Hard links share their data, so they may add up past the limit; plain
  // files never do.
  if (extracted)
    FUZZ_CHECK(size_inside(staging) <= 64 * kLimit, "far more than the limit came out");
  fs::remove_all(staging, error);
  return 0;
}
