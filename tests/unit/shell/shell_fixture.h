// A fake application with its state, settings in a temporary folder and one
// saved server, as the platform-window code finds them at run time.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>
#include <string>

#include "attention/attention.h"
#include "fake_app.h"
#include "settings/settings.h"
#include "shell/context.h"
#include "url/url.h"

namespace shell::testing {

inline constexpr char kServer[] = "https://notes.example.org/";

// The active server is also the only saved server, labelled with its host name.
inline settings::Settings one_server(std::string active = kServer) {
  settings::Settings s;
  s.active = active;
  s.servers.push_back({.url = active, .label = "notes.example.org"});
  return s;
}

// A failed parse marks the test failed but still returns about:blank, so the caller can go on
// without dereferencing an empty result.
inline url::Url parse(std::string_view text) {
  auto parsed = url::Url::parse(text);
  EXPECT_TRUE(parsed) << text;
  return parsed ? *parsed : *url::Url::parse("about:blank");
}

inline url::Origin origin_of(std::string_view text) {
  return parse(text).origin();
}

class ShellTest : public ::testing::Test {
 protected:
  // The process id and a per-process counter keep parallel test processes and successive fixtures
  // apart, and any leftovers are removed before the folder is made again.
  static std::filesystem::path fresh_dir() {
    static int counter = 0;
    auto dir = std::filesystem::temp_directory_path() /
               ("zeva-shell-test-" + std::to_string(::getpid()) + "-" + std::to_string(++counter));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
  }

  ~ShellTest() override { std::filesystem::remove_all(root_); }

  settings::Settings current() { return settings::settings_snapshot(state.settings); }
  void set_settings(settings::Settings s) { **state.settings.lock() = std::move(s); }
  // Poisoning the settings lock makes every later lock() fail, which lets tests reach the code
  // paths for broken settings.
  void break_settings_lock() { state.settings.lock()->poison(); }

  // root_ is declared before state, so it is initialised first and state is built on an existing
  // folder.
  std::filesystem::path root_ = fresh_dir();
  fake::FakeApp app;
  shell::AppState state{root_, one_server()};
  attention::Attention attention;
  std::vector<std::string> installs;
  // context refers to the members declared above it, and its install callback only records
  // "install" in installs.
  shell::Context context{app, state, attention, [this] { installs.push_back("install"); }};
};

}  // namespace shell::testing
