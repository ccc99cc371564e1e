// The pages' data across restarts of the real program: a sign-in cookie and
// a service worker's copy of a page outlive the program; the copy opens by
// itself once the server is gone. That data and the settings are the user's
// alone, whatever the umask, and the pages' processes run confined, blind to
// the user's files. The test platform's authority is trusted as an
// administrator would trust it, in a private copy of the system's store that
// only the program sees.

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "files.h"
#include "process.h"
#include "test_platform.h"
#include "trust_store.h"
#include "x_display.h"

namespace {

using test_process::Env;
using test_process::Process;
using test_process::wait_until;
using namespace std::chrono_literals;

const std::string kBinary = ZEVA_BINARY;
const std::string kPageTitle = "Seances gardees";

// A sign-in as the platform would keep it.
constexpr std::string_view kSignIn =
    "if (!document.cookie.includes('zeva-session=')) "
    "document.cookie = 'zeva-session=s3ance; Max-Age=86400; Path=/; Secure; SameSite=Lax';";

mode_t mode_of(const std::filesystem::path& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

std::vector<std::filesystem::path> files_under(const std::filesystem::path& dir) {
  std::vector<std::filesystem::path> found;
  std::error_code error;
  for (auto it = std::filesystem::recursive_directory_iterator(dir, error);
       it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    if (it->is_regular_file(error)) found.push_back(it->path());
  }
  return found;
}

// Whether another account (nobody) can open any of the files, for reading or
// writing; root only, in a child that becomes that account.
bool another_account_opens_any(const std::vector<std::filesystem::path>& files) {
  std::vector<std::string> paths;
  for (const auto& file : files) paths.push_back(file.string());
  const pid_t child = fork();
  if (child == 0) {
    constexpr uid_t kNobody = 65534;
    if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(2);
    for (const std::string& path : paths) {
      for (const int flags : {O_RDONLY, O_WRONLY}) {
        const int fd = ::open(path.c_str(), flags | O_NONBLOCK);
        if (fd >= 0) _exit(1);
      }
    }
    _exit(0);
  }
  int status = 0;
  return !(child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0);
}

std::string link_of(const std::string& path) {
  std::error_code error;
  return std::filesystem::read_symlink(path, error).string();
}

// The engine's web processes among the descendants of `root`.
std::vector<pid_t> web_processes(pid_t root) {
  std::map<pid_t, pid_t> parent_of;
  std::map<pid_t, std::string> name_of;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::istringstream status(test_temp::read_file(entry.path() / "status"));
    const pid_t pid = std::stoi(name);
    for (std::string line; std::getline(status, line);) {
      if (line.starts_with("Name:\t")) name_of[pid] = line.substr(6);
      if (line.starts_with("PPid:\t")) parent_of[pid] = std::stoi(line.substr(6));
    }
  }
  std::vector<pid_t> found;
  for (const auto& [pid, name] : name_of) {
    if (!name.starts_with("WebKitWebProces")) continue;
    for (pid_t up = pid; up > 1 && parent_of.contains(up); up = parent_of[up]) {
      if (parent_of[up] == root) {
        found.push_back(pid);
        break;
      }
    }
  }
  return found;
}

class SiteData : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "site-data-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    for (const char* dir : {"home", "pki", "config/org.zeva.notara.desktop"})
      std::filesystem::create_directories(root_ / dir);

    pki_ = test_https::TestPki::create(root_ / "pki", "platform");
    app_e2e::write_store_trusting(root_ / "ca-certificates.crt", pki_.ca_cert);
    bus_ = std::make_unique<test_process::SessionBus>(root_ / "bus");
  }

  void TearDown() override {
    bus_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
    if (!home_.empty()) std::filesystem::remove_all(home_, ignored);
  }

  void start_platform() {
    platform_ = std::make_unique<test_platform::TestPlatform>(pki_);
    platform_->serve_offline_worker();
    platform_->set_page_script(std::string(kSignIn) +
                               std::string(test_platform::kRegisterOfflineWorker));
    platform_->set_title("/notara/", kPageTitle);
  }

  // A saved server the launcher opens by itself.
  void save_server(const std::string& address) {
    std::ofstream(root_ / "config/org.zeva.notara.desktop/desktop-settings.json")
        << R"({"version": 1, "active": ")" << address << R"(", "auto_open": true,
               "servers": [{"url": ")"
        << address << R"(", "label": "Test"}]})";
  }

  Env app_env(const std::filesystem::path& data_home) const {
    Env env = test_process::current_env();
    env["XDG_CONFIG_HOME"] = (root_ / "config").string();
    env["HOME"] = (home_.empty() ? root_ / "home" : home_).string();
    env["XDG_DATA_HOME"] = data_home.string();
    env["XDG_CACHE_HOME"] = (cache_home_.empty() ? root_ / "cache" : cache_home_).string();
    env["DBUS_SESSION_BUS_ADDRESS"] = bus_->address();
    env["NO_AT_BRIDGE"] = "1";
    env.erase("ZEVA_APP_URL");
    return env;
  }

  // The program seeing the test authority in the system's store.
  std::unique_ptr<Process> launch(const std::string& name) {
    return std::make_unique<Process>(app_e2e::with_store(root_ / "ca-certificates.crt", {kBinary}),
                                     app_env(data_home_), root_ / name);
  }

  // The shown window titled `title`, once there is one.
  Window window_titled(Process& app, const std::string& title) {
    Window found = 0;
    wait_until([&] {
      for (Window w : display_.viewable(app.pid()))
        if (display_.title(w) == title) found = w;
      return found != 0;
    });
    return found;
  }

  std::string titles(Process& app) {
    std::string text;
    for (Window w : display_.viewable(app.pid())) text += "'" + display_.title(w) + "' ";
    return text + "\n" + app.err();
  }

  // Closes every window: the program then ends by itself.
  void close_all(Process& app) {
    for (Window w : display_.viewable(app.pid())) display_.request_close(w);
    wait_until([&] {
      for (Window w : display_.viewable(app.pid())) display_.request_close(w);
      return !app.running();
    });
    EXPECT_EQ(app.wait_exit(1s), 0) << app.err();
  }

  // The program started under this file-creation mask.
  std::unique_ptr<Process> launch_with_mask(const std::string& name, mode_t mask) {
    const mode_t previous = ::umask(mask);
    auto app = launch(name);
    ::umask(previous);
    return app;
  }

  // The settings file once the program has recorded the platform's opening.
  bool opening_recorded() {
    const std::string text =
        test_temp::read_file(root_ / "config/org.zeva.notara.desktop/desktop-settings.json");
    return text.find("\"last_opened\": ") != std::string::npos &&
           text.find("\"last_opened\": 0") == std::string::npos;
  }

  std::filesystem::path root_;
  std::filesystem::path home_ = std::filesystem::path();        // root_/home unless set
  std::filesystem::path cache_home_ = std::filesystem::path();  // root_/cache unless set
  std::filesystem::path data_home_ = std::filesystem::path();
  test_https::TestPki pki_;
  std::unique_ptr<test_platform::TestPlatform> platform_;
  std::unique_ptr<test_process::SessionBus> bus_;
  test_x11::Display display_;
};

TEST_F(SiteData, SignInAndOfflineCopyOutliveRestarts) {
  data_home_ = root_ / "data";
  start_platform();
  save_server(platform_->base_url());
  const std::string shown = kPageTitle + " — ZEVA Notara";

  // First run: the page signs in and its worker keeps a copy.
  {
    auto app = launch("first");
    ASSERT_NE(window_titled(*app, shown), 0u) << titles(*app);
    ASSERT_TRUE(wait_until([&] {
      return platform_->request_count(test_platform::kWorkerKeptPath) > 0;
    })) << app->err();
    close_all(*app);
  }
  EXPECT_TRUE(std::filesystem::exists(data_home_ / "org.zeva.notara.desktop" / "cookies.sqlite"));

  // Second run: the server sees the sign-in again.
  {
    const auto seen_before = platform_->requests().size();
    auto app = launch("second");
    ASSERT_NE(window_titled(*app, shown), 0u) << titles(*app);
    bool signed_in = false;
    const auto requests = platform_->requests();
    for (std::size_t i = seen_before; i < requests.size(); ++i) {
      const auto cookie = requests[i].headers.find("Cookie");
      if (requests[i].path == "/notara/" && cookie != requests[i].headers.end() &&
          cookie->second.find("zeva-session=s3ance") != std::string::npos)
        signed_in = true;
    }
    EXPECT_TRUE(signed_in);
    close_all(*app);
  }

  // Third run, the server gone: the launcher's check fails and the platform
  // opens by itself on the copy its worker kept.
  platform_.reset();
  {
    auto app = launch("third");
    EXPECT_NE(window_titled(*app, shown), 0u) << titles(*app);
    close_all(*app);
  }
}

TEST_F(SiteData, AnUnwritableDataFolderLeavesTheProgramRunningOnMemory) {
  // A file where the data folder should be: not even root can write there.
  data_home_ = root_ / "data-is-a-file";
  std::ofstream(data_home_) << "not a folder";
  start_platform();
  save_server(platform_->base_url());

  auto app = launch("unwritable");
  EXPECT_NE(window_titled(*app, kPageTitle + " — ZEVA Notara"), 0u) << titles(*app);
  EXPECT_TRUE(app->running());
  close_all(*app);
}

// Under the usual mask and under none at all: after a run that signed in and
// kept an offline copy, the settings, data and cache folders are the user's
// alone, the settings file too, and a link planted where the settings are
// written first was never followed.
class PrivateFolders : public SiteData, public testing::WithParamInterface<mode_t> {};

TEST_P(PrivateFolders, KeepTheUsersDataFromOtherAccounts) {
  // A home others may walk through, its usual folders open to them.
  data_home_ = root_ / "share";
  cache_home_ = root_ / "cache-home";
  const std::filesystem::path config = root_ / "config/org.zeva.notara.desktop";
  for (const auto& dir : {root_, root_ / "config", data_home_, cache_home_}) {
    std::filesystem::create_directories(dir);
    ASSERT_EQ(::chmod(dir.c_str(), 0755), 0);
  }
  // Ours found open to all, as an older version left it: narrowed at start.
  ASSERT_EQ(::chmod(config.c_str(), 0777), 0);
  const std::filesystem::path victim = root_ / "victim";
  std::ofstream(victim) << "intact";
  ASSERT_EQ(::chmod(victim.c_str(), 0644), 0);
  std::filesystem::create_symlink(victim, config / "desktop-settings.json.tmp");
  start_platform();
  save_server(platform_->base_url());

  {
    auto app = launch_with_mask("run", GetParam());
    ASSERT_NE(window_titled(*app, kPageTitle + " — ZEVA Notara"), 0u) << titles(*app);
    ASSERT_TRUE(wait_until([&] {
      return platform_->request_count(test_platform::kWorkerKeptPath) > 0;
    })) << app->err();
    // Opening the platform is recorded in the settings: a write.
    ASSERT_TRUE(wait_until([&] { return opening_recorded(); })) << app->err();
    close_all(*app);
  }

  const std::filesystem::path data = data_home_ / "org.zeva.notara.desktop";
  const std::filesystem::path cache = cache_home_ / "org.zeva.notara.desktop";
  ASSERT_TRUE(std::filesystem::exists(data / "cookies.sqlite"));
  for (const auto& dir : {config, data, cache}) EXPECT_EQ(mode_of(dir), 0700) << dir;
  EXPECT_EQ(mode_of(config / "desktop-settings.json"), 0600);
  EXPECT_EQ(test_temp::read_file(victim), "intact");
  EXPECT_EQ(mode_of(victim), 0644);
  EXPECT_FALSE(std::filesystem::is_symlink(config / "desktop-settings.json.tmp"));

  // Another account opens none of it; only root can become one.
  if (::geteuid() == 0) {
    std::vector<std::filesystem::path> files;
    for (const auto& dir : {config, data, cache})
      std::ranges::copy(files_under(dir), std::back_inserter(files));
    EXPECT_GT(files.size(), 3u);
    EXPECT_FALSE(another_account_opens_any(files));
  }
}

INSTANTIATE_TEST_SUITE_P(Masks, PrivateFolders, testing::Values(mode_t{022}, mode_t{0}),
                         [](const auto& info) {
                           return info.param == 0 ? std::string("NoMask")
                                                  : std::string("UsualMask");
                         });

// The launcher's and the platform's pages run in processes of their own
// mount namespace under a system-call filter, which do not see a file the
// program sees in the home folder.
TEST_F(SiteData, PagesRunConfinedAndBlindToTheHomeFolder) {
  // A home outside the temporary folder, which the sandbox replaces anyway.
  std::string pattern = (std::filesystem::current_path() / "home-XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  home_ = pattern;
  const std::filesystem::path planted = home_ / "secret.txt";
  std::ofstream(planted) << "pour moi seul";
  data_home_ = root_ / "data";
  start_platform();
  save_server(platform_->base_url());

  auto app = launch("confined");
  ASSERT_NE(window_titled(*app, kPageTitle + " — ZEVA Notara"), 0u) << titles(*app);
  std::vector<pid_t> pages;
  ASSERT_TRUE(wait_until([&] { return (pages = web_processes(app->pid())).size() >= 2; }))
      << pages.size() << " web process(es)\n"
      << app->err();

  const std::string proc_app = "/proc/" + std::to_string(app->pid());
  ASSERT_TRUE(std::filesystem::exists(proc_app + "/root" + planted.string()))
      << "the program itself sees the file";
  for (const pid_t page : pages) {
    const std::string proc = "/proc/" + std::to_string(page);
    SCOPED_TRACE(proc);
    EXPECT_NE(link_of(proc + "/ns/mnt"), link_of(proc_app + "/ns/mnt"));
    EXPECT_NE(test_temp::read_file(proc + "/status").find("Seccomp:\t2\n"), std::string::npos);
    // Its view of the files is readable from here: it has the system's data…
    EXPECT_TRUE(std::filesystem::exists(proc + "/root/usr/share"));
    // …and not the user's.
    EXPECT_FALSE(std::filesystem::exists(proc + "/root" + planted.string()));
    EXPECT_FALSE(std::filesystem::exists(proc + "/root" + home_.string()));
  }
  close_all(*app);
}

// Where the sandbox cannot start, the pages load all the same, in processes
// unconfined, and the log says why; the engine would otherwise end the
// program or leave every window empty.
struct NoSandbox {
  std::string name;
  std::vector<std::string> before;  // the command the program runs under
  Env changes;
};

void PrintTo(const NoSandbox& host, std::ostream* out) {
  *out << host.name;
}

class WithoutSandbox : public SiteData, public testing::WithParamInterface<NoSandbox> {};

TEST_P(WithoutSandbox, PagesRunUnconfined) {
  data_home_ = root_ / "data";
  start_platform();
  save_server(platform_->base_url());

  Env env = app_env(data_home_);
  env["ZEVA_DEBUG"] = "1";
  for (const auto& [name, value] : GetParam().changes) env[name] = value;
  std::vector<std::string> argv = GetParam().before;
  argv.push_back(kBinary);
  Process app(app_e2e::with_store(root_ / "ca-certificates.crt", argv), env, root_ / "unconfined");
  ASSERT_NE(window_titled(app, kPageTitle + " — ZEVA Notara"), 0u) << titles(app);
  std::vector<pid_t> pages;
  ASSERT_TRUE(wait_until([&] { return (pages = web_processes(app.pid())).size() >= 2; }))
      << pages.size() << " web process(es)\n"
      << app.err();
  EXPECT_NE(app.out().find("pages run without the engine's sandbox"), std::string::npos)
      << app.out();
  const std::string proc_app = "/proc/" + std::to_string(app.pid());
  for (const pid_t page : pages) {
    const std::string proc = "/proc/" + std::to_string(page);
    SCOPED_TRACE(proc);
    EXPECT_EQ(link_of(proc + "/ns/mnt"), link_of(proc_app + "/ns/mnt"));
  }
  close_all(app);
}

INSTANTIATE_TEST_SUITE_P(
    Hosts, WithoutSandbox,
    testing::Values(
        // A container's root without the right to make namespaces.
        NoSandbox{"NoNamespaces",
                  {"setpriv", "--bounding-set", "-sys_admin", "--inh-caps", "-sys_admin"},
                  {}},
        // A session bus named but gone: the engine's bus proxy cannot start.
        NoSandbox{"SessionBusGone",
                  {},
                  {{"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/zeva-bus"}}}),
    [](const auto& info) { return info.param.name; });

}  // namespace
