// What a power cut leaves of a settings write: the system calls of the write
// are watched by wrappers of our own around the C library's, and the data must
// be on the disk before the rename, the rename itself right after it.
#include <dlfcn.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <string>
#include <vector>

#include "files.h"
#include "settings/settings.h"
#include "temp_dir.h"

namespace {

std::vector<std::string>& calls() {
  static std::vector<std::string> recorded;
  return recorded;
}

std::string fd_path(int fd) {
  char target[PATH_MAX];
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t size = readlink(link.c_str(), target, sizeof target);
  return size > 0 ? std::filesystem::path(std::string(target, size)).filename().string() : "?";
}

template <typename Function>
Function next(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" int fsync(int fd) {
  calls().push_back("flush " + fd_path(fd));
  return next<int (*)(int)>("fsync")(fd);
}

extern "C" int fdatasync(int fd) {
  calls().push_back("flush " + fd_path(fd));
  return next<int (*)(int)>("fdatasync")(fd);
}

extern "C" int rename(const char* from, const char* to) {
  calls().push_back("rename " + std::filesystem::path(from).filename().string() + " " +
                    std::filesystem::path(to).filename().string());
  return next<int (*)(const char*, const char*)>("rename")(from, to);
}

namespace {

TEST(SettingsWrite, FlushesTheDataBeforeTheRenameAndTheFolderAfterIt) {
  test_temp::TempDir dir;
  const std::filesystem::path config = dir.path() / "config";
  for (int round = 0; round < 2; ++round) {  // a new file, then a replaced one
    calls().clear();
    ASSERT_TRUE(settings::save_settings(config, settings::Settings{}));
    EXPECT_EQ(calls(), (std::vector<std::string>{
                           "flush desktop-settings.json.tmp",
                           "rename desktop-settings.json.tmp desktop-settings.json",
                           "flush config",
                       }))
        << "round " << round;
  }
  EXPECT_EQ(test_temp::read_file(config / "desktop-settings.json"),
            *settings::serialize_settings(settings::Settings{}));
}

}  // namespace
