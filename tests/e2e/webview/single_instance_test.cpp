// One running copy per session: a second launch hands over its arguments.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <glib.h>

namespace {

using namespace std::chrono_literals;

// When the file is missing or not yet written, nothing is streamed and the result is empty, so
// polling before the first write is fine.
std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

// Polls every 20 ms. It returns false only once the deadline has passed with done still false.
bool wait_for(const std::function<bool()>& done, std::chrono::milliseconds timeout = 30s) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

class SingleInstance : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp fills in the XXXXXX in place, which is why the string's own buffer is passed.
    std::string pattern = (std::filesystem::temp_directory_path() / "zeva-si-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    out_ = dir_ / "out.txt";
    // The pid in the id keeps parallel test processes from meeting as the same single instance.
    app_id_ = "org.zeva.notara.test.single.p" + std::to_string(getpid());
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  // A copy of this process's environment with both variables set; the caller frees it with
  // g_strfreev.
  gchar** environment() const {
    gchar** env = g_get_environ();
    env = g_environ_setenv(env, "ZEVA_TEST_APP_ID", app_id_.c_str(), TRUE);
    env = g_environ_setenv(env, "ZEVA_TEST_OUT", out_.c_str(), TRUE);
    return env;
  }

  // The spawn runs in dir_, which the second launch then reports as its cwd.
  // G_SPAWN_DO_NOT_REAP_CHILD leaves the exit status for waitpid in wait_exit. On failure pid
  // stays 0.
  GPid start(std::vector<std::string> args) const {
    args.insert(args.begin(), SINGLE_INSTANCE_APP);
    std::vector<gchar*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    gchar** env = environment();
    GPid pid = 0;
    GError* error = nullptr;
    const bool ok = g_spawn_async(dir_.c_str(), argv.data(), env, G_SPAWN_DO_NOT_REAP_CHILD,
                                  nullptr, nullptr, &pid, &error);
    g_strfreev(env);
    EXPECT_TRUE(ok) << (error ? error->message : "");
    if (error) g_error_free(error);
    return pid;
  }

  // Exit status once the process ends, none on time-out.
  static std::optional<int> wait_exit(GPid pid) {
    int status = 0;
    // On time-out the child is killed and then reaped, so no zombie is left behind.
    if (!wait_for([&] { return waitpid(pid, &status, WNOHANG) == pid; })) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return std::nullopt;
    }
    // A child killed by a signal gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  std::filesystem::path dir_;
  std::filesystem::path out_;
  std::string app_id_;
};

TEST_F(SingleInstance, ASecondLaunchHandsItsArgumentsToTheFirstCopy) {
  const GPid first = start({"premier"});
  ASSERT_TRUE(wait_for([&] {
    return read_file(out_).find("started [premier]") != std::string::npos;
  })) << read_file(out_);

  // A URL and an argument with a space check that arguments arrive intact; "close" makes the first
  // copy close its window.
  const GPid second = start({"zeva-notara://open?path=/agenda/", "deux mots", "close"});
  EXPECT_EQ(wait_exit(second), 0);
  const std::string handed =
      "second [zeva-notara://open?path=/agenda/][deux mots][close] cwd=" + dir_.string();
  EXPECT_TRUE(wait_for([&] { return read_file(out_).find(handed) != std::string::npos; }))
      << read_file(out_);

  // Its window closed, the first copy's loop ends and it exits normally.
  EXPECT_EQ(wait_exit(first), 0);
  EXPECT_NE(read_file(out_).find("ended 0"), std::string::npos) << read_file(out_);
  // Only one copy ever started.
  const std::string log = read_file(out_);
  // Equal first and last positions mean "started" occurs once.
  EXPECT_EQ(log.find("started"), log.rfind("started"));
}

TEST_F(SingleInstance, AStartUpErrorReachesTheCaller) {
  const GPid pid = start({"fail"});
  // 3 is the app's exit code when run reports an error.
  EXPECT_EQ(wait_exit(pid), 3);
  EXPECT_EQ(read_file(out_).find("started"), std::string::npos);
}

}  // namespace
