// Ends that come from outside the program, and what the program is told by
// its surroundings: the signals of a session or a terminal, a kill, the
// locale it runs under.
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

// Before the X headers, whose macros clash with the test server's names.
#include "test_pki.h"
#include "test_platform.h"

#include "app_fixture.h"
#include "trust_store.h"

namespace {

using app_e2e::AppE2E;
using test_process::Env;
using test_process::Process;
using test_process::wait_until;
using namespace std::chrono_literals;

// Starts, once per page session, a download that stalls halfway.
constexpr std::string_view kStalledDownload =
    "if (!sessionStorage.getItem('lent')) { sessionStorage.setItem('lent', '1');"
    " addEventListener('load', () => __platform.follow('/media/telechargements/lent.bin')); }";

class Ends : public AppE2E {
 protected:
  void SetUp() override {
    AppE2E::SetUp();
    std::filesystem::create_directories(root_ / "pki");
    pki_ = test_https::TestPki::create(root_ / "pki", "platform");
    platform_ = std::make_unique<test_platform::TestPlatform>(pki_);
    app_e2e::write_store_trusting(root_ / "store.crt", pki_.ca_cert);
  }

  // The program trusting the test platform, in `env`.
  std::unique_ptr<Process> launch_trusting(const std::string& name, const Env& env) {
    return std::make_unique<Process>(app_e2e::with_store(root_ / "store.crt", {app_e2e::kBinary}),
                                     env, root_ / name);
  }

  std::filesystem::path downloads() const { return root_ / "home" / "Downloads"; }
  std::filesystem::path record() const {
    return root_ / "data" / "org.zeva.notara.desktop" / "downloads-under-way";
  }

  std::vector<std::string> left_in_downloads() {
    std::vector<std::string> left;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(downloads(), error))
      left.push_back(entry.path().filename().string());
    return left;
  }

  // Waits until part of the stalled download is on disk.
  bool download_under_way(Process& app) {
    return wait_until([&] {
      std::error_code error;
      const auto size = std::filesystem::file_size(downloads() / "lent.bin.wkdownload", error);
      return !error && size > 0 && app.running();
    });
  }

  test_https::TestPki pki_;
  std::unique_ptr<test_platform::TestPlatform> platform_;
};

TEST_F(Ends, SignalsEndTheProgramAsQuitDoesAndLeaveNoPartialFile) {
  platform_->set_page_script(std::string(kStalledDownload));
  save_settings(platform_->base_url(), /*auto_open=*/true);
  struct Case {
    const char* name;
    int number;
    // To the whole process group, as a session or a terminal sends it (the
    // engine's processes get it too), else to the program alone.
    bool group;
  };
  for (const auto& [name, number, group] :
       {Case{"SIGTERM to the program (kill, a service manager)", SIGTERM, false},
        Case{"SIGTERM to all (the session ends)", SIGTERM, true},
        Case{"SIGINT to all (Ctrl+C)", SIGINT, true},
        Case{"SIGHUP to all (the terminal closes)", SIGHUP, true}}) {
    SCOPED_TRACE(name);
    std::filesystem::remove_all(downloads());
    auto app = launch_trusting(name, app_env());
    ASSERT_TRUE(download_under_way(*app)) << app->err();
    // Kept while under way, readable by the user alone.
    struct stat info {};
    ASSERT_EQ(stat(record().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    ASSERT_EQ(kill(group ? -app->pid() : app->pid(), number), 0);
    EXPECT_EQ(app->wait_exit(10s), 0) << app->err();
    EXPECT_EQ(left_in_downloads(), std::vector<std::string>{});
    EXPECT_FALSE(std::filesystem::exists(record()));
  }
}

TEST_F(Ends, PartialFilesOfAKilledProgramGoAtTheNextStart) {
  platform_->set_page_script(std::string(kStalledDownload));
  save_settings(platform_->base_url(), /*auto_open=*/true);
  {
    auto app = launch_trusting("killed", app_env());
    ASSERT_TRUE(download_under_way(*app)) << app->err();
    // The whole program at once: itself and the engine's processes.
    ASSERT_EQ(kill(-app->pid(), SIGKILL), 0);
    ASSERT_TRUE(app->wait_exit(10s));
  }
  const auto left = left_in_downloads();
  ASSERT_FALSE(left.empty()) << "the kill should leave the engine's partial files";

  // The next start, which opens no page, removes them.
  save_settings(platform_->base_url(), /*auto_open=*/false);
  auto app = launch_trusting("next", app_env());
  EXPECT_TRUE(wait_until([&] { return left_in_downloads().empty(); }))
      << "still there: " << nlohmann::json(left_in_downloads()).dump() << app->err();
  EXPECT_FALSE(std::filesystem::exists(record()));
  EXPECT_TRUE(app->running()) << app->err();
}

// The application speaks French whatever the locale: what pages are told of
// the user's languages, and the engine's own texts in them.
TEST_F(Ends, PagesAreToldFrenchWhateverTheLocale) {
  platform_->set_page_script(
      "if (location.pathname === '/notara/') addEventListener('load', () => {"
      "  const field = document.createElement('input'); field.required = true;"
      "  document.body.append(field);"
      "  fetch('/notara/langue/?' + new URLSearchParams({"
      "    language: navigator.language, languages: navigator.languages.join(','),"
      "    required: field.validationMessage,"
      "    month: new Intl.DateTimeFormat(navigator.language, {month: 'long'})"
      "               .format(new Date(2026, 0, 15))}));"
      "});");
  save_settings(platform_->base_url(), /*auto_open=*/true);
  for (const char* locale : {"C.UTF-8", "C"}) {
    SCOPED_TRACE(locale);
    Env env = app_env();
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANGUAGE"}) env.erase(name);
    env["LANG"] = locale;
    const std::size_t before = platform_->request_count("/notara/langue/");
    auto app = launch_trusting(std::string("locale-") + locale, env);
    ASSERT_TRUE(wait_until([&] { return platform_->request_count("/notara/langue/") > before; }))
        << app->err();

    std::optional<test_https::RecordedRequest> report, page;
    for (const auto& request : platform_->requests()) {
      if (request.path == "/notara/langue/") report = request;
      if (request.path == "/notara/") page = request;
    }
    ASSERT_TRUE(report && page);
    httplib::Params query;
    httplib::detail::parse_query_text(report->target.substr(report->target.find('?') + 1), query);
    auto value = [&](const std::string& key) {
      const auto found = query.find(key);
      return found == query.end() ? std::string("<absent>") : found->second;
    };
    EXPECT_EQ(value("language"), "fr-FR");
    // The engine lists the first language only.
    EXPECT_EQ(value("languages"), "fr-FR");
    EXPECT_EQ(value("month"), "janvier");
    // The engine's French texts come from the system's translations of it.
    EXPECT_EQ(value("required"), "Remplir ce champ");
    ASSERT_TRUE(page->headers.contains("Accept-Language"));
    EXPECT_TRUE(page->headers.find("Accept-Language")->second.starts_with("fr-FR,fr"))
        << page->headers.find("Accept-Language")->second;

    ASSERT_EQ(kill(app->pid(), SIGTERM), 0);
    EXPECT_EQ(app->wait_exit(10s), 0) << app->err();
  }
}

// Started by an account with few processes left to it: the program says so
// in French at once, instead of an empty window or the engine ending it.
TEST_F(Ends, TooFewProcessesLeftGiveTheProgramsOwnMessage) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to start an account that runs nothing else";
  // No entry and no process: its count of processes starts at zero.
  const uid_t account = 54322;
  Env env = app_env();
  env["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=" + (root_ / "no-bus").string();
  env["XDG_RUNTIME_DIR"] = (root_ / "runtime").string();
  for (const char* dir : {"runtime", "home", "config", "data", "cache"}) {
    std::filesystem::create_directories(root_ / dir);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root_ / dir))
      ASSERT_EQ(lchown(entry.path().c_str(), account, account), 0);
    ASSERT_EQ(chown((root_ / dir).c_str(), account, account), 0);
  }
  chmod((root_ / "runtime").c_str(), 0700);
  chmod(root_.c_str(), 0755);
  if (const char* xauthority = getenv("XAUTHORITY")) {
    std::filesystem::copy_file(xauthority, root_ / "Xauthority");
    ASSERT_EQ(chown((root_ / "Xauthority").c_str(), account, account), 0);
    env["XAUTHORITY"] = (root_ / "Xauthority").string();
  }
  auto launch_limited = [&](int processes) {
    return std::make_unique<Process>(
        std::vector<std::string>{"setpriv", "--reuid=" + std::to_string(account),
                                 "--regid=" + std::to_string(account), "--clear-groups", "prlimit",
                                 "--nproc=" + std::to_string(processes), app_e2e::kBinary},
        env, root_ / ("limit-" + std::to_string(processes)));
  };

  // Today the engine needs some 30; below that its processes cannot start.
  for (const int processes : {12, 24, 32}) {
    SCOPED_TRACE(processes);
    auto app = launch_limited(processes);
    const auto status = app->wait_exit();
    ASSERT_TRUE(status.has_value()) << "still running: " << app->err();
    EXPECT_NE(*status, 0);
    EXPECT_NE(app->err().find("Erreur pendant l’exécution de l’application ZEVA dédiée: "
                              "Ressources insuffisantes pour ouvrir une fenêtre.\n"),
              std::string::npos)
        << app->err();
  }
  // With room enough the same start shows the launcher.
  auto app = launch_limited(400);
  EXPECT_NE(single_shown_window(*app), 0u) << app->err();
  ASSERT_EQ(kill(app->pid(), SIGTERM), 0);
  EXPECT_EQ(app->wait_exit(), 0) << app->err();
}

}  // namespace
