// Popups under a low open-file limit, in a child process of its own: the
// engine would end the whole program when it cannot start a web process.
#include <dirent.h>
#include <sys/resource.h>

#include <cstdlib>

#include "fixture.h"

namespace platform_e2e {
namespace {

// Open descriptors of this process.
rlim_t open_descriptors() {
  rlim_t count = 0;
  if (DIR* dir = opendir("/proc/self/fd")) {
    while (readdir(dir)) ++count;
    closedir(dir);
  }
  return count;  // "." and ".." and the folder's own: a few over, on purpose
}

class LowLimitTest : public PlatformTest {
 protected:
  static constexpr int kAttempts = 10;

  // Runs in the child; its exit status says what failed.
  [[noreturn]] void open_popups_with_little_room() {
    webview::Window* main = open_main();
    if (!main) std::exit(10);
    // Room for a popup or two, then none.
    const rlim_t limit = open_descriptors() + 48;
    const rlimit low{limit, limit};
    if (setrlimit(RLIMIT_NOFILE, &low) != 0) std::exit(11);
    int built = 0;
    for (int n = 1; n <= kAttempts; ++n) {
      if (js(*main, "__platform.open('/notara/')") != true) std::exit(12);
      const std::string label = "popup-" + std::to_string(n);
      if (run_until([&] { return window(label) != nullptr; }, 3s)) ++built;
    }
    // Main still answers, and the last requests built nothing.
    if (js(*main, "1 + 1") != 2) std::exit(13);
    if (built >= kAttempts) std::exit(14);
    std::exit(0);
  }
};

TEST_F(LowLimitTest, PopupsThatFindNoRoomAreDroppedAndMainLives) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(open_popups_with_little_room(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace platform_e2e
