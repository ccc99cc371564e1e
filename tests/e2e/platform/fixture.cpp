/*
 * Sets up each end-to-end test and gives it helpers. SetUp builds a temporary tree holding a PKI,
 * a test platform, a recorder script named xdg-open placed first on PATH, and a settings file
 * naming that platform. It then starts the application on the GTK backend and waits until the
 * local screen has drawn a view. Helpers poll through run_until, so each wait keeps the main loop
 * turning and returns false on timeout. opened() reads back what the recorder wrote, and TearDown
 * undoes SetUp in dependency order.
 */
#include "fixture.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>

#include <sys/stat.h>

#include "files.h"

namespace platform_e2e {

namespace {

// Keeps empty fields, so "a\tb\t" gives {"a","b",""} and an empty line gives {""}; opened() relies
// on that final empty field to drop the recorder's trailing tab.
std::vector<std::string> split(std::string_view line, char separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  // The <= lets a separator at the very end still produce one last empty field.
  while (start <= line.size()) {
    const auto end = line.find(separator, start);
    if (end == std::string_view::npos) {
      parts.emplace_back(line.substr(start));
      break;
    }
    parts.emplace_back(line.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

}  // namespace

void PlatformTest::SetUp() {
  const auto root = dir_.path();
  std::filesystem::create_directories(root / "pki");
  std::filesystem::create_directories(config_dir());
  std::filesystem::create_directories(root / "bin");
  pki_ = test_https::TestPki::create(root / "pki", "platform");
  platform_ = std::make_unique<test_platform::TestPlatform>(pki_);

  // The system opener: records its argument vector, one line per start,
  // arguments separated by a tab, and opens nothing.
  const auto recorder = root / "bin" / "xdg-open";
  // printf '%s\t' repeats its format for each argument, so each run appends every argument
  // followed by a tab, then a newline.
  test_temp::write_file(recorder,
                        "#!/bin/sh\n"
                        "{ printf '%s\\t' \"$@\"; printf '\\n'; } >> '" +
                            (root / "opened.txt").string() + "'\n");
  ::chmod(recorder.c_str(), 0755);
  // Saved so TearDown can restore PATH; a default is used when PATH is unset.
  const char* path = std::getenv("PATH");
  saved_path_ = path ? path : "/usr/bin:/bin";
  ::setenv("PATH", ((root / "bin").string() + ":" + saved_path_).c_str(), 1);

  // prepare() runs before the file is written, so subclass changes to window size, zoom or
  // auto_open reach the application at start.
  SavedSettings saved;
  prepare(saved);
  const nlohmann::ordered_json file = {{"version", 1},
                                       {"active", platform_->base_url()},
                                       {"auto_open", saved.auto_open},
                                       {"servers",
                                        {{{"url", platform_->base_url()},
                                          {"label", "Plateforme de test"},
                                          {"last_ok", 0},
                                          {"last_latency_ms", 0},
                                          {"last_opened", 0}}}},
                                       {"window",
                                        {{"width", saved.width},
                                         {"height", saved.height},
                                         {"maximized", saved.maximized},
                                         {"zoom", saved.zoom}}}};
  test_temp::write_file(config_dir() / "desktop-settings.json", file.dump(2));

  auto options = webview::gtk::testing::test_options(dir_, "platform");
  // The platform serves a certificate from the test PKI, so the engine must trust it for localhost
  // or pages never load.
  options.trusted_certificates.push_back({"localhost", pki_.server_cert});
  configure(options);
  backend_ = webview::gtk::testing::make_backend(std::move(options));
  ASSERT_NE(backend_, nullptr);

  // Nothing here reaches an update server.
  application_.schedule_startup_check = [](std::function<void()>) {};
  // Update checks do nothing, and an installation only bumps installs_, which installs() reports.
  application_.update_check = [](shell::Context&, update::Pending&, bool) {};
  application_.install_update = [this](shell::Context&, update::Pending&) { ++installs_; };

  app::Launch launch;
  // Every environment lookup returns null, so the launch sees no variables from the machine
  // running the tests.
  launch.getenv = [](const char*) -> const char* { return nullptr; };
  launch.config_dir = [dir = config_dir()]() -> std::expected<std::filesystem::path, std::string> {
    return dir;
  };
  launch.local_options.client.ca_file = pki_.ca_cert.string();
  launch.local_options.open_server = "";
  auto started = application_.start(*backend_, std::move(launch));
  ASSERT_TRUE(started) << started.error();
  ASSERT_NE(window("settings"), nullptr);
  ASSERT_TRUE(wait_for_page(local().web_view(), "zeva-local://app/index.html"));
  // The local screen has asked for its state and drawn a view.
  ASSERT_TRUE(run_until([&] {
    // "loading" and an empty value both mean the screen has not yet received its state.
    const auto view = js(local(), "document.body.dataset.view || ''");
    return view.is_string() && view != "" && view != "loading";
  }));
}

void PlatformTest::TearDown() {
  // Windows hold handlers bound to the application: they go first.
  backend_.reset();
  // Lets the main loop run what the closing windows queued while the test server is still alive.
  run_for(50ms);
  platform_.reset();
  // saved_path_ is empty only when SetUp stopped before reaching PATH, which it then never
  // changed.
  if (!saved_path_.empty()) ::setenv("PATH", saved_path_.c_str(), 1);
}

webview::Window* PlatformTest::wait_window(std::string_view label) {
  webview::Window* found = nullptr;
  // found is assigned inside the predicate, so it stays null on timeout.
  run_until([&] { return (found = window(label)) != nullptr; });
  return found;
}

bool PlatformTest::wait_platform_page(webview::Window& window, std::string_view path) {
  return run_until([&] {
    const auto state = js(window,
                          "[location.pathname, Array.isArray(window.__log) && "
                          "window.__log.indexOf('load') >= 0]");
    // Both must hold: the path matches and the page has logged 'load'.
    return state.is_array() && state[0] == path && state[1] == true;
  });
}

webview::Window* PlatformTest::open_main(std::string_view route) {
  auto opened = shell::open_platform_at(context(), route);
  EXPECT_TRUE(opened) << (opened ? "" : opened.error());
  if (!opened) return nullptr;
  webview::Window* main = window("main");
  EXPECT_NE(main, nullptr);
  if (!main) return nullptr;
  // location.pathname carries no query, so "/notara/?lent=1" is awaited as "/notara/".
  std::string path(route.substr(0, route.find('?')));
  EXPECT_TRUE(wait_platform_page(*main, path)) << path;
  return main;
}

nlohmann::json PlatformTest::page_log(webview::Window& window) {
  return js(window, "window.__log || null");
}

nlohmann::json PlatformTest::page_alerts(webview::Window& window) {
  return js(window, "window.__alerts || null");
}

nlohmann::json PlatformTest::js(webview::Window& window, std::string script) {
  return eval_json(window.web_view(), std::move(script));
}

void PlatformTest::click(webview::Window& window, std::string_view id) {
  js(window, "document.getElementById('" + std::string(id) + "').click(); true");
}

bool PlatformTest::wait_openers_done() {
  const std::string recorder = (dir_.path() / "bin" / "xdg-open").string();
  const auto running = [&] {
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
      std::string cmdline = test_temp::read_file(entry.path() / "cmdline");
      // /proc cmdline separates arguments with NUL bytes; turning them into spaces lets the
      // recorder path be found anywhere in the line.
      std::replace(cmdline.begin(), cmdline.end(), '\0', ' ');
      if (cmdline.find(recorder) != std::string::npos) return true;
    }
    return false;
  };
  return run_until([&] { return !running(); });
}

std::vector<std::vector<std::string>> PlatformTest::opened() const {
  std::vector<std::vector<std::string>> calls;
  std::istringstream lines(test_temp::read_file(dir_.path() / "opened.txt"));
  for (std::string line; std::getline(lines, line);) {
    auto args = split(line, '\t');
    if (!args.empty() && args.back().empty()) args.pop_back();  // the trailing tab
    calls.push_back(std::move(args));
  }
  return calls;
}

nlohmann::json PlatformTest::settings_file() const {
  // With exceptions disabled, unreadable JSON yields a discarded value instead of throwing.
  return nlohmann::json::parse(test_temp::read_file(config_dir() / "desktop-settings.json"),
                               nullptr, false);
}

}  // namespace platform_e2e
