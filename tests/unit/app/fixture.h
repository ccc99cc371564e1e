// A shell context over the recording fake, with its state in a temporary
// configuration directory.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/core.h"
#include "app/launcher_window.h"
#include "attention/attention.h"
#include "fake_app.h"
#include "files.h"
#include "settings/config_dir.h"
#include "settings/settings.h"
#include "shell/app_state.h"
#include "shell/context.h"
#include "temp_dir.h"

namespace app_test {

using test_temp::read_file;
using test_temp::write_file;

// Every file below the directory with its content, to show nothing changed.
inline std::map<std::string, std::string> snapshot_dir(const std::filesystem::path& dir) {
  // Keys are paths relative to dir, and directories map to "<dir>", so even an added empty folder
  // changes the snapshot. The iterator throws if dir does not exist.
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir))
    files[entry.path().lexically_relative(dir).string()] =
        entry.is_regular_file() ? read_file(entry.path()) : "<dir>";
  return files;
}

// An environment given as a map; absent names are unset.
struct FakeEnv {
  std::map<std::string, std::string> values;
  settings::EnvLookup lookup() const {
    // The lambda captures this, so the FakeEnv has to outlive every lookup it hands out; returned
    // pointers stay valid while values is unchanged.
    return [this](const char* name) -> const char* {
      auto it = values.find(name);
      return it == values.end() ? nullptr : it->second.c_str();
    };
  }
};

inline settings::ServerProfile profile(std::string url, std::string label) {
  settings::ServerProfile p;
  p.url = std::move(url);
  p.label = std::move(label);
  return p;
}

// The same URL becomes both the only profile, labelled "server", and the active one.
inline settings::Settings with_server(std::string url = "https://notes.example.org/") {
  settings::Settings s;
  s.servers.push_back(profile(url, "server"));
  s.active = url;
  return s;
}

inline constexpr std::string_view kRefresh =
    "window.refreshDesktopState&&window.refreshDesktopState()";
inline constexpr std::string_view kServerDrawer =
    "window.showServerSettings&&window.showServerSettings()";

// The core's handlers over a fake application.
struct CoreFixture {
  // Built in dependency order: state in the temporary directory, then the context over app, state
  // and attention, then the core. The optionals allow this deferred construction. Install requests
  // and update checks are only recorded in the fixture.
  explicit CoreFixture(settings::Settings initial = {}) {
    state.emplace(dir.path(), std::move(initial));
    context.emplace(shell::Context{app, *state, attention, [this] { ++installs; }});
    core.emplace(
        app::Core{*context, [this](bool interactive) { update_checks.push_back(interactive); }});
  }

  // The launcher window carries the label "settings"; a failed create_window becomes an exception,
  // so the test stops at once.
  fake::FakeWindow& open_local() {
    auto created = app.create_window(app::launcher_window_spec(*context));
    if (!created) throw std::runtime_error(created.error());
    return *app.fake_window("settings");
  }

  fake::FakeWindow& open_window(std::string label, std::string url) {
    webview::WindowSpec spec;
    spec.label = label;
    spec.url = std::move(url);
    auto created = app.create_window(std::move(spec));
    if (!created) throw std::runtime_error(created.error());
    return *app.fake_window(label);
  }

  settings::Settings current() { return settings::settings_snapshot(state->settings); }

  // Declared first so it is destroyed last, after the state whose files live in it.
  test_temp::TempDir dir;
  fake::FakeApp app;
  attention::Attention attention;
  std::optional<shell::AppState> state;
  std::optional<shell::Context> context;
  std::optional<app::Core> core;
  int installs = 0;
  std::vector<bool> update_checks;
};

}  // namespace app_test
