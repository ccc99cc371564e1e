// The whole update flow with the real program. A small installation of this
// version (built to trust a test key) sits among other software; the release
// tool makes the signed bundle of the next version; the test platform serves
// the manifest and the bundle; a page of the platform accepts the banner as a
// user would. The program must replace its own folder only, restart as one
// fresh copy of the new version, and leave nothing behind; a tampered bundle
// must leave everything as it was.
//
// The program trusts the test platform's authority the way an institution's
// machines trust theirs: through the system's certificate bundle, here in a
// mount namespace of the program's own, with the test CA added.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "config/config.h"
#include "files.h"
#include "process.h"
#include "temp_dir.h"
#include "test_platform.h"
#include "trust_store.h"

namespace {

namespace fs = std::filesystem;
using test_process::Env;
using test_process::Process;
using test_process::wait_until;
using namespace std::chrono_literals;

const std::string kCurrent = FLOW_CURRENT_VERSION;
const std::string kNext = FLOW_NEXT_VERSION;
constexpr std::string_view kBannerPath = "/__banniere__/";

// Reports every banner the page shows to the platform, and accepts an update
// offer as a user would, by clicking its button, once the platform has the
// report: the installation's restart ends the page, and a report still on
// its way with it.
constexpr const char* kPageScript = R"js(
(function () {
  const seen = new WeakSet();
  const look = () => {
    const banner = document.getElementById('zeva-update-banner');
    if (!banner || seen.has(banner)) return;
    seen.add(banner);
    const text = banner.children[1].textContent;
    const buttons = banner.querySelectorAll('button');
    const accept = buttons[buttons.length - 1];
    const offer = buttons.length === 2 && accept.textContent === 'Mettre à jour';
    fetch('/__banniere__/' + encodeURIComponent(text))
        .finally(() => { if (offer) accept.click(); })
        .catch(() => {});
  };
  new MutationObserver(look).observe(document, {childList: true, subtree: true});
})();
)js";

struct ProcessInfo {
  pid_t pid = 0;
  pid_t parent = 0;
  char state = '?';
};

std::optional<ProcessInfo> process_info(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return std::nullopt;
  const auto close = line.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::istringstream rest(line.substr(close + 2));
  ProcessInfo info{pid};
  rest >> info.state >> info.parent;
  return info;
}

std::vector<ProcessInfo> all_processes() {
  std::vector<ProcessInfo> found;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || !std::all_of(name.begin(), name.end(), ::isdigit)) continue;
    if (auto info = process_info(std::stoi(name))) found.push_back(*info);
  }
  return found;
}

// Live processes running this program file.
std::vector<pid_t> copies_of(const fs::path& program) {
  std::vector<pid_t> copies;
  for (const ProcessInfo& process : all_processes()) {
    if (process.state == 'Z') continue;
    std::error_code error;
    fs::path exe = fs::read_symlink("/proc/" + std::to_string(process.pid) + "/exe", error);
    if (!error && exe == program) copies.push_back(process.pid);
  }
  return copies;
}

// "pid state parent command" of each process still there.
std::string describe(const std::set<pid_t>& pids) {
  std::string text;
  for (pid_t pid : pids) {
    const auto info = process_info(pid);
    if (!info) continue;
    std::string command = test_temp::read_file("/proc/" + std::to_string(pid) + "/cmdline");
    std::replace(command.begin(), command.end(), '\0', ' ');
    text += std::to_string(pid) + " " + info->state + " " + std::to_string(info->parent) + " " +
            command + "\n";
  }
  return text;
}

std::vector<pid_t> children_of(pid_t parent, bool zombies_only = false) {
  std::vector<pid_t> children;
  for (const ProcessInfo& process : all_processes())
    if (process.parent == parent && (!zombies_only || process.state == 'Z'))
      children.push_back(process.pid);
  return children;
}

// Every file under `dir` with its content and mode, links as their target.
std::map<std::string, std::string> snapshot(const fs::path& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    const std::string name = entry.path().lexically_relative(dir).string();
    const auto mode = std::to_string(static_cast<int>(entry.symlink_status().permissions()));
    if (entry.is_symlink())
      files[name] = "link " + fs::read_symlink(entry.path()).string();
    else if (entry.is_regular_file())
      files[name] = mode + " " + test_temp::read_file(entry.path());
    else
      files[name] = mode + " folder";
  }
  return files;
}

// Runs a command to its end; its standard error on failure.
std::optional<std::string> run(const std::vector<std::string>& argv, const Env& env,
                               const fs::path& stem) {
  Process process(argv, env, stem);
  const auto status = process.wait_exit(300s);
  if (status == 0) return std::nullopt;
  return "status " + (status ? std::to_string(*status) : std::string("none")) + ": " +
         process.err();
}

class UpdateFlow : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = dir_.path();
    apps_ = root_ / "Applications";
    install_ = apps_ / "zeva-notara-desktop";
    program_ = install_ / "bin" / "zeva-notara";

    // A private mount namespace lets the program see our certificate bundle.
    if (auto failed = run(app_e2e::with_store(app_e2e::kSystemStore, {"true"}),
                          test_process::current_env(), root_ / "namespace"))
      GTEST_SKIP() << "a private mount namespace is needed: " << *failed;

    fs::create_directories(root_ / "home");
    fs::create_directories(root_ / "runtime");
    fs::permissions(root_ / "runtime", fs::perms::owner_all);
    fs::create_directories(root_ / "pki");
    pki_ = test_https::TestPki::create(root_ / "pki", "plateforme");
    platform_ = std::make_unique<test_platform::TestPlatform>(pki_);
    platform_->set_page_script(kPageScript);
    app_e2e::write_store_trusting(root_ / "ca-bundle.crt", pki_.ca_cert);

    // The installation: this version as an install makes it, plus its marker,
    // among other software.
    const auto stage = root_ / "stage";
    Env env = test_process::current_env();
    env["DESTDIR"] = stage.string();
    auto installed = run({"cmake", "--install", FLOW_BUILD_DIR, "--prefix", "/app", "--strip",
                          "--component", "update-flow-current"},
                         env, root_ / "install");
    ASSERT_FALSE(installed) << *installed;
    fs::create_directories(apps_);
    fs::rename(stage / "app", install_);
    test_temp::write_file(install_ / ".zeva-notara-installation", "org.zeva.notara.desktop\n");
    fs::create_directories(apps_ / "autre-appli" / "bin");
    test_temp::write_file(apps_ / "autre-appli" / "bin" / "autre-outil", "#!/bin/sh\n");
    test_temp::write_file(apps_ / "lisez-moi.txt", "Mes applications.\n");

    // The user's settings: the test platform, opened at start.
    fs::create_directories(root_ / "config" / "org.zeva.notara.desktop");
    test_temp::write_file(root_ / "config" / "org.zeva.notara.desktop" / "desktop-settings.json",
                          R"({"version": 1, "active": ")" + platform_->base_url() +
                              R"(", "auto_open": true, "servers": [{"url": ")" +
                              platform_->base_url() + R"(", "label": "Plateforme de test"}]})");

    bus_ = std::make_unique<test_process::SessionBus>(root_ / "bus");
  }

  void TearDown() override {
    // The restarted copy is no child of ours: it ends with the process group
    // the first copy was started in.
    if (app_) {
      const pid_t group = app_->pid();
      ::kill(-group, SIGTERM);
      wait_until([&] { return copies_of(program_).empty(); }, 30s);
      ::kill(-group, SIGKILL);
    }
    app_.reset();
    bus_.reset();
    platform_.reset();
  }

  // Releases the next version with the tool and serves it; returns the
  // bundle's path on the platform.
  std::string publish(const std::string& notes) {
    const fs::path out = root_ / "publication";
    const std::string base = platform_->url("/telechargements/");
    auto released =
        run({"bash", FLOW_RELEASE_TOOL, FLOW_BUILD_DIR, std::string(FLOW_KEY_DIR) + "/test.key",
             base, out.string(), "--version", kNext, "--notes", notes, "--component",
             "update-flow-next", "--public-key", std::string(FLOW_KEY_DIR) + "/test.pub"},
            test_process::current_env(), root_ / "release");
    EXPECT_FALSE(released) << *released;
    const std::string manifest = test_temp::read_file(out / "manifest.json");
    const std::string name =
        "zeva-notara-desktop-" + kNext + "-linux-" + std::string(config::kUpdateArch) + ".tar.gz";
    EXPECT_NE(manifest.find("\"url\": \"" + base + name + "\""), std::string::npos) << manifest;
    bundle_ = test_temp::read_file(out / name);
    platform_->set_file(endpoint(kCurrent), manifest, "application/json");
    return "/telechargements/" + name;
  }

  static std::string endpoint(const std::string& version) {
    return "/api/v1/apps/updates/notara/linux/" + std::string(config::kUpdateArch) + "/" + version +
           "/";
  }

  // Starts the installed program with a link, as a first launch by a link;
  // without a session bus, the running copy is the holder of a lock file.
  void launch(bool session_bus = true) {
    Env env = test_process::current_env();
    env["XDG_CONFIG_HOME"] = (root_ / "config").string();
    env["HOME"] = (root_ / "home").string();
    env["XDG_DATA_HOME"] = (root_ / "data").string();
    env["XDG_CACHE_HOME"] = (root_ / "cache").string();
    env["DBUS_SESSION_BUS_ADDRESS"] =
        session_bus ? bus_->address() : "unix:path=" + (root_ / "no-bus").string();
    env["XDG_RUNTIME_DIR"] = (root_ / "runtime").string();
    env["NO_AT_BRIDGE"] = "1";
    env.erase("ZEVA_APP_URL");
    app_ = std::make_unique<Process>(
        app_e2e::with_store(root_ / "ca-bundle.crt",
                            {program_.string(), "zeva-notara://open?path=/agenda/"}),
        env, root_ / "app");
  }

  // The texts of the banners the pages showed, oldest first.
  std::vector<std::string> banners() const {
    std::vector<std::string> texts;
    for (const auto& request : platform_->requests())
      if (request.path.starts_with(kBannerPath))
        texts.push_back(request.path.substr(kBannerPath.size()));
    return texts;
  }
  bool banner_shown(std::string_view start) const {
    for (const std::string& text : banners())
      if (text.starts_with(start)) return true;
    return false;
  }
  std::string report() const {
    std::string text = "banners:";
    for (const std::string& banner : banners()) text += "\n  " + banner;
    text += "\nrequests:";
    for (const auto& request : platform_->requests()) text += "\n  " + request.path;
    return text + "\nprogram: " + (app_ ? app_->err() : "");
  }

  test_temp::TempDir dir_;
  fs::path root_, apps_, install_, program_;
  test_https::TestPki pki_;
  std::unique_ptr<test_platform::TestPlatform> platform_;
  std::unique_ptr<test_process::SessionBus> bus_;
  std::unique_ptr<Process> app_;
  std::string bundle_;
};

// The update is installed, only the installation is replaced, and one fresh
// copy of the new version takes over.
class AcceptedUpdate : public UpdateFlow {
 protected:
  void accept_update(bool session_bus) {
    const std::string bundle_path = publish("Corrections diverses.");
    platform_->set_file(bundle_path, bundle_, "application/gzip");
    const auto neighbours = snapshot(apps_ / "autre-appli");
    launch(session_bus);

    // The first copy opens the linked page, finds the update 8 seconds after
    // start, and the page accepts it.
    ASSERT_TRUE(wait_until([&] { return platform_->request_count(bundle_path) > 0; }, 180s))
        << report();
    ASSERT_TRUE(banner_shown("Version " + kNext + " disponible (vous utilisez la " + kCurrent +
                             ").\nCorrections diverses.\nVos documents"))
        << report();
    // The old run's engine processes (the new copy, once started, aside).
    std::set<pid_t> old_run;
    const auto new_copies = copies_of(program_);
    for (pid_t child : children_of(app_->pid()))
      if (std::find(new_copies.begin(), new_copies.end(), child) == new_copies.end())
        old_run.insert(child);

    // It ends by itself, and one fresh copy of the new version takes over.
    ASSERT_EQ(app_->wait_exit(120s), 0) << report();
    pid_t restarted = 0;
    ASSERT_TRUE(wait_until(
        [&] {
          const auto copies = copies_of(program_);
          if (copies.size() != 1) return false;
          restarted = copies.front();
          return true;
        },
        60s))
        << report();
    EXPECT_NE(restarted, app_->pid());
    old_run.erase(restarted);  // were it started just as the old run was listed
    // Its own start-up check announces the new version.
    ASSERT_TRUE(wait_until([&] { return platform_->request_count(endpoint(kNext)) > 0; }, 180s))
        << report();
    EXPECT_EQ(copies_of(program_), std::vector<pid_t>{restarted});

    // Nothing of the old run is left: no defunct process under the new copy,
    // and none of the old engine's processes became its children.
    EXPECT_TRUE(children_of(restarted, true).empty());
    for (pid_t child : children_of(restarted)) EXPECT_EQ(old_run.count(child), 0u) << child;
    EXPECT_TRUE(wait_until(
        [&] {
          for (pid_t old : old_run) {
            const auto info = process_info(old);
            if (info && info->state != 'Z') return false;
          }
          return true;
        },
        60s))
        << describe(old_run);

    // The link of the first launch was not opened again by the new copy.
    EXPECT_EQ(platform_->request_count("/agenda/"), 1u) << report();

    // The installation holds the new version, its neighbours are untouched and
    // no staging folder is left.
    const fs::path unpacked = root_ / "unpacked";
    fs::create_directories(unpacked);
    test_temp::write_file(root_ / "bundle.tar.gz", bundle_);
    ASSERT_FALSE(run({"tar", "-xzf", (root_ / "bundle.tar.gz").string(), "-C", unpacked.string()},
                     test_process::current_env(), root_ / "untar"));
    EXPECT_EQ(snapshot(install_), snapshot(unpacked));
    EXPECT_EQ(test_temp::read_file(install_ / ".zeva-notara-installation"),
              "org.zeva.notara.desktop\n");
    std::vector<std::string> beside;
    for (const auto& entry : fs::directory_iterator(apps_))
      beside.push_back(entry.path().filename().string());
    std::sort(beside.begin(), beside.end());
    EXPECT_EQ(beside,
              (std::vector<std::string>{"autre-appli", "lisez-moi.txt", "zeva-notara-desktop"}));
    EXPECT_EQ(snapshot(apps_ / "autre-appli"), neighbours);
    EXPECT_EQ(test_temp::read_file(apps_ / "lisez-moi.txt"), "Mes applications.\n");
  }
};

TEST_F(AcceptedUpdate, WithASessionBus) {
  accept_update(true);
}

// The running copy holds a lock file instead of a name on the bus.
TEST_F(AcceptedUpdate, WithoutASessionBus) {
  accept_update(false);
}

TEST_F(UpdateFlow, TamperedBundleLeavesTheInstallationByteForByte) {
  const std::string bundle_path = publish("Corrections diverses.");
  std::string tampered = bundle_;
  tampered[tampered.size() / 2] = static_cast<char>(tampered[tampered.size() / 2] ^ 0x20);
  platform_->set_file(bundle_path, tampered, "application/gzip");
  const auto before = snapshot(apps_);
  launch();

  ASSERT_TRUE(wait_until(
      [&] {
        return banner_shown(
            "La mise à jour n'a pas pu être installée : the signature does not match the "
            "downloaded package\nL'application actuelle reste en place.");
      },
      180s))
      << report();
  EXPECT_EQ(platform_->request_count(bundle_path), 1u);
  EXPECT_EQ(snapshot(apps_), before);
  EXPECT_TRUE(app_->running()) << report();
  EXPECT_EQ(copies_of(program_), std::vector<pid_t>{app_->pid()});
}

}  // namespace
