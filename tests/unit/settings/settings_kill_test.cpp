// A save killed at any moment leaves the old file or the new one, complete:
// a program that saves in a loop is killed with SIGKILL again and again.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <thread>

#include "files.h"
#include "save_loop_record.h"
#include "settings/settings.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;

// The save loop, started; its output tells how far it got.
struct Loop {
  pid_t pid = -1;
  int output = -1;
};

Loop start_loop(const fs::path& dir) {
  int out[2];
  if (pipe(out) != 0) return {};
  const pid_t child = fork();
  if (child == 0) {
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    close(out[1]);
    execl(SAVE_LOOP, SAVE_LOOP, dir.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out[1]);
  return {child, out[0]};
}

// Waits for `count` bytes of the loop's output: its start, then saves.
bool wait_for(const Loop& loop, int count) {
  for (char byte = 0; count > 0; --count) {
    ssize_t got = 0;
    while ((got = read(loop.output, &byte, 1)) < 0 && errno == EINTR) {
    }
    if (got != 1) return false;
  }
  return true;
}

TEST(SettingsKill, EveryKillLeavesTheOldOrTheNewCompleteFile) {
  test_temp::TempDir dir;
  std::mt19937 random(20240611);
  std::uniform_int_distribution<int> saves(0, 2);
  std::uniform_int_distribution<int> delay_us(0, 2000);
  bool existed = false;
  uint64_t seen = 0;
  int changed = 0;
  constexpr int kKills = 200;
  for (int kill_number = 0; kill_number < kKills; ++kill_number) {
    const Loop loop = start_loop(dir.path());
    ASSERT_GT(loop.pid, 0);
    // Killed after zero to two whole saves, somewhere in the next one.
    const bool running = wait_for(loop, 1 + saves(random));
    std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
    ASSERT_EQ(kill(loop.pid, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(waitpid(loop.pid, &status, 0), loop.pid);
    close(loop.output);
    ASSERT_TRUE(running && WIFSIGNALED(status)) << "the loop stopped by itself: " << status;

    const fs::path file = dir.path() / "desktop-settings.json";
    if (!fs::exists(file)) {
      ASSERT_FALSE(existed) << "the file disappeared after kill " << kill_number;
      continue;
    }
    const settings::Settings loaded = settings::load_settings(dir.path());
    ASSERT_FALSE(loaded.servers.empty()) << "kill " << kill_number << " left a file that "
                                         << "does not load: " << test_temp::read_file(file);
    const uint64_t generation = loaded.servers.front().last_ok;
    ASSERT_EQ(test_temp::read_file(file),
              *settings::serialize_settings(save_loop::record(generation)))
        << "kill " << kill_number;
    ASSERT_GE(generation, seen) << "an older generation came back";
    changed += !existed || generation != seen;
    existed = true;
    seen = generation;
  }
  // Two kills in three follow at least one whole save.
  EXPECT_GT(changed, kKills / 2);
  for (const auto& entry : fs::directory_iterator(dir.path())) {
    const std::string name = entry.path().filename().string();
    EXPECT_TRUE(name == "desktop-settings.json" || name == "desktop-settings.json.tmp") << name;
  }
}

}  // namespace
