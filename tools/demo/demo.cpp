// `make demo`: the real program against a stand-in platform on this machine.
//
// Serves the tests' stand-in platform over HTTPS on loopback with a fresh
// certificate authority, then starts the built program with a home and XDG
// folders of its own and, in a mount namespace of its own, a certificate
// store that holds that authority only: the user's settings and system trust
// are never touched. The program runs from a throw-away installation folder,
// so the update check finds the stand-in's offer. Ctrl+C ends everything and
// removes the folder.
//
//   zeva_demo [--launcher] [--screenshot FILE]
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "config/build.h"
#include "config/config.h"
#include "demo_page.h"
#include "files.h"
#include "process.h"
#include "settings/settings.h"
#include "test_pki.h"
#include "test_platform.h"
#include "trust_store.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

std::atomic<int> stop_signal{0};

void on_stop(int signal) {
  stop_signal = signal;
}

struct Options {
  bool launcher = false;
  std::optional<fs::path> screenshot;
};

std::optional<Options> parse(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--launcher") {
      options.launcher = true;
    } else if (arg == "--screenshot" && i + 1 < argc) {
      options.screenshot = fs::absolute(argv[++i]);
    } else {
      std::fprintf(
          stderr,
          "usage: zeva_demo [--launcher] [--screenshot FILE]\n"
          "  --launcher         stay on the launcher instead of opening the platform\n"
          "  --screenshot FILE  a picture of the screen once the platform page is shown\n");
      return std::nullopt;
    }
  }
  return options;
}

// Starts argv in a process group of its own with this environment; it gets
// SIGTERM should the demo die without ending it.
pid_t start(const std::vector<std::string>& argv, const test_process::Env& env) {
  std::vector<std::string> entries;
  for (const auto& [name, value] : env) entries.push_back(name + "=" + value);
  std::vector<char*> args, envp;
  for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  for (auto& entry : entries) envp.push_back(entry.data());
  args.push_back(nullptr);
  envp.push_back(nullptr);
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid == 0) {
    setpgid(0, 0);
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) _exit(127);
    execvpe(args[0], args.data(), envp.data());
    std::perror(args[0]);
    _exit(127);
  }
  if (pid > 0) setpgid(pid, pid);
  return pid;
}

// The next minor version after ours: what the stand-in offers.
std::string next_version() {
  const std::string current(config::kAppVersion);
  const auto first = current.find('.');
  const auto second = current.find('.', first + 1);
  if (first == std::string::npos || second == std::string::npos) return "99.0.0";
  return current.substr(0, first + 1) +
         std::to_string(std::stoi(current.substr(first + 1, second - first - 1)) + 1) + ".0";
}

void serve_update_offer(test_platform::TestPlatform& platform) {
  const std::string endpoint = "/api/v1/apps/updates/notara/" + std::string(config::kUpdateTarget) +
                               "/" + std::string(config::kUpdateArch) + "/" +
                               std::string(config::kAppVersion) + "/";
  // Not signed with the release key: accepting the offer ends in the
  // program's refusal, and the throw-away installation stays as it was.
  platform.set_file("/telechargements/zeva-notara-demo.tar.gz", "not a package",
                    "application/gzip");
  platform.set_file(endpoint,
                    R"({"version":")" + next_version() +
                        R"(","notes":"Version de démonstration.","url":")" +
                        platform.url("/telechargements/zeva-notara-demo.tar.gz") +
                        R"(","signature":"non signée"})",
                    "application/json");
}

void write_settings(const fs::path& config_home, const std::string& server, bool auto_open) {
  settings::Settings s;
  s.active = server;
  s.auto_open = auto_open;
  s.servers.push_back(
      settings::ServerProfile{.url = server, .label = "Plateforme de démonstration"});
  const fs::path dir = config_home / "org.zeva.notara.desktop";
  fs::create_directories(dir);
  test_temp::write_file(dir / settings::kSettingsFile, settings::serialize_settings(s).value());
}

// A copy of the program in an installation folder of its own, with the
// marker that lets it look for updates.
fs::path install_copy(const fs::path& root) {
  const fs::path install = root / "Applications" / "zeva-notara-desktop";
  fs::create_directories(install / "bin");
  const fs::path program = install / "bin" / "zeva-notara";
  fs::copy_file(ZEVA_BINARY, program);
  test_temp::write_file(install / ".zeva-notara-installation", "org.zeva.notara.desktop\n");
  return program;
}

test_process::Env environment(const fs::path& root) {
  test_process::Env env = test_process::current_env();
  for (const char* name :
       {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) {
    const fs::path dir = root / (std::string(name) == "HOME" ? "home" : name);
    fs::create_directories(dir);
    env[name] = dir.string();
  }
  fs::create_directories(root / "home" / "Downloads");
  env.erase("ZEVA_APP_URL");
  env.erase("XDG_CONFIG_DIRS");
  return env;
}

bool running(pid_t pid, int& status) {
  return waitpid(pid, &status, WNOHANG) == 0;
}

void take_screenshot(const fs::path& file) {
  const pid_t pid =
      start({"import", "-window", "root", file.string()}, test_process::current_env());
  int status = 0;
  if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0)
    std::printf("demo: screenshot in %s\n", file.c_str());
  else
    std::fprintf(stderr, "demo: the screenshot could not be taken\n");
}

int run(const Options& options, const fs::path& root) {
  fs::create_directories(root / "pki");
  const auto pki = test_https::TestPki::create(root / "pki", "demo");
  const fs::path store = root / "trust.pem";
  // The demo's authority and nothing else: the program reaches no other server.
  test_temp::write_file(store, test_temp::read_file(pki.ca_cert));

  test_platform::TestPlatform platform(pki);
  platform.set_page_script(std::string(demo::kPageScript));
  platform.set_file(std::string(demo::kLoadedPath), "", "text/plain");
  serve_update_offer(platform);

  const fs::path program = install_copy(root);
  const test_process::Env env = environment(root);
  write_settings(env.at("XDG_CONFIG_HOME"), platform.base_url(), !options.launcher);

  std::printf("demo: stand-in platform at %s (authority %s)\n", platform.base_url().c_str(),
              pki.ca_cert.c_str());
  std::printf("demo: private home %s; downloads land in %s\n", env.at("HOME").c_str(),
              (root / "home" / "Downloads").c_str());
  std::fflush(stdout);

  const pid_t app = start(app_e2e::with_store(store, {program.string()}), env);
  if (app < 0) {
    std::perror("fork");
    return 1;
  }
  std::size_t seen = 0;
  bool loaded = false;
  int status = 0;
  // The screen is pictured once the page has painted, and again once the
  // update banner had time to show.
  auto picture_at = std::chrono::steady_clock::time_point::max();
  while (running(app, status)) {
    if (stop_signal) {
      std::printf("demo: ending the application\n");
      std::fflush(stdout);
      kill(-app, SIGTERM);
      for (int i = 0; i < 100 && running(app, status); ++i) std::this_thread::sleep_for(100ms);
      kill(-app, SIGKILL);
      waitpid(app, &status, 0);
      return 0;
    }
    const auto requests = platform.requests();
    for (; seen < requests.size(); ++seen) {
      const auto& request = requests[seen];
      if (request.path == demo::kLoadedPath) {
        if (!loaded) std::printf("demo: the platform page is shown in the application\n");
        loaded = true;
        picture_at = std::chrono::steady_clock::now() + 2s;
      } else {
        std::printf("platform: %s %s\n", request.method.c_str(), request.target.c_str());
        if (request.path.starts_with("/api/v1/apps/updates/"))
          picture_at = std::chrono::steady_clock::now() + 3s;
      }
    }
    std::fflush(stdout);
    if (options.screenshot && std::chrono::steady_clock::now() > picture_at) {
      picture_at = std::chrono::steady_clock::time_point::max();
      take_screenshot(*options.screenshot);
    }
    std::this_thread::sleep_for(100ms);
  }
  // Ended by itself (its window closed), by a signal, or with the display
  // that Ctrl+C ended under Xvfb.
  kill(-app, SIGTERM);
  std::printf("demo: the application ended\n");
  if (stop_signal) return 0;
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const auto options = parse(argc, argv);
  if (!options) return 2;
  if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
    std::fprintf(stderr, "No display: run it through `make demo`.\n");
    return 1;
  }
  char pattern[] = "/tmp/zeva-demo-XXXXXX";
  if (!mkdtemp(pattern)) {
    std::perror("mkdtemp");
    return 1;
  }
  const fs::path root = pattern;
  struct sigaction action {};
  action.sa_handler = on_stop;
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);
  int status = 1;
  try {
    status = run(*options, root);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "zeva_demo: %s\n", error.what());
  }
  std::error_code ignored;
  fs::remove_all(root, ignored);
  return status;
}
