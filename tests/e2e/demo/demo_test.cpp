// The demo as a newcomer runs it: the real program shows the stand-in
// platform's page, trusting the demo's own authority; Ctrl+C then ends the
// program and every process it started, and removes the demo's folder.
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "process.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr std::string_view kShown = "demo: the platform page is shown in the application";
constexpr std::string_view kHome = "demo: private home ";

// The processes whose program lies under `root` (deleted or not).
std::vector<pid_t> processes_under(const std::string& root) {
  std::vector<pid_t> found;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::error_code error;
    const fs::path exe = fs::read_symlink(entry.path() / "exe", error);
    if (!error && exe.string().starts_with(root)) found.push_back(std::stoi(name));
  }
  return found;
}

TEST(Demo, ShowsThePlatformPageAndEndsEverythingOnCtrlC) {
  test_temp::TempDir dir;
  test_process::Env env = test_process::current_env();
  env["NO_AT_BRIDGE"] = "1";
  test_process::Process demo({ZEVA_DEMO}, env, dir.path() / "demo");

  ASSERT_TRUE(test_process::wait_until(
      [&] { return demo.out().find(kShown) != std::string::npos || !demo.running(); }, 90s))
      << demo.out() << demo.err();
  ASSERT_NE(demo.out().find(kShown), std::string::npos) << demo.out() << demo.err();
  // The page came over HTTPS from the stand-in, after the launcher's check.
  EXPECT_NE(demo.out().find("platform: GET /mobile/setup/"), std::string::npos) << demo.out();

  const std::string out = demo.out();
  const auto home_at = out.find(kHome);
  ASSERT_NE(home_at, std::string::npos) << out;
  const auto home_from = home_at + kHome.size();
  const fs::path home = out.substr(home_from, out.find(';', home_from) - home_from);
  const std::string root = home.parent_path().string();
  ASSERT_TRUE(root.starts_with("/tmp/zeva-demo-")) << root;
  ASSERT_FALSE(processes_under(root).empty()) << "the program does not run from " << root;

  ASSERT_EQ(::kill(demo.pid(), SIGINT), 0);
  EXPECT_EQ(demo.wait_exit(60s), 0) << demo.out() << demo.err();
  EXPECT_TRUE(test_process::wait_until([&] { return processes_under(root).empty(); }, 30s))
      << processes_under(root).size() << " processes of the demo still run";
  EXPECT_FALSE(fs::exists(root));
}

}  // namespace
