// The restart into a new version, with real processes: the new copy gets no
// argument of the old run and starts only once the old copy has ended.
#include "update/restart.h"

#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "files.h"
#include "temp_dir.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

bool wait_for(const fs::path& file, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!fs::exists(file)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(50ms);
  }
  return true;
}

TEST(Restart, NewCopyStartsWithoutArgumentsOnceTheOldOneHasEnded) {
  test_temp::TempDir dir;
  const fs::path report = dir.path() / "report";
  ::setenv("RESTART_REPORT", report.c_str(), 1);
  // A link the old copy was started with must not reach the new one.
  std::string program = RESTART_HELPER;
  std::string mode = "old";
  std::string link = "zeva-notara://open?path=/agenda/";
  char* argv[] = {program.data(), mode.data(), link.data(), nullptr};
  pid_t old = 0;
  ASSERT_EQ(::posix_spawn(&old, program.c_str(), nullptr, nullptr, argv, environ), 0);
  ::unsetenv("RESTART_REPORT");

  int status = 0;
  ASSERT_EQ(::waitpid(old, &status, 0), old);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  ASSERT_TRUE(wait_for(report, 120s));
  EXPECT_EQ(test_temp::read_file(report),
            "arguments=0 variable_seen=1 variable_left=0 previous=ended\n");
}

TEST(Restart, ProgramStartedOtherwiseDoesNotWait) {
  const auto start = std::chrono::steady_clock::now();
  update::wait_for_previous_copy(60s);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);
}

}  // namespace
