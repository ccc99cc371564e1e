// The application core of one process: the three state objects, the start-up
// hook and the entry points the web-view shell calls (menu, second launch).
#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/core.h"
#include "attention/attention.h"
#include "local/local.h"
#include "settings/config_dir.h"
#include "shell/app_state.h"
#include "shell/context.h"
#include "update/pending.h"
#include "webview/app.h"

namespace app {

inline constexpr std::chrono::seconds kStartupCheckDelay{8};

// What start-up reads from outside the program.
struct Launch {
  // The arguments of this process after the program path.
  std::vector<std::string> args;
  settings::EnvLookup getenv;
  std::function<std::expected<std::filesystem::path, std::string>()> config_dir;
  local::LocalOptions local_options;
};

// The process environment, the account database and the build's options.
Launch process_launch(std::vector<std::string> args);

class Application {
 public:
  using UpdateEntry = std::function<void(shell::Context&, update::Pending&, bool interactive)>;
  using InstallEntry = std::function<void(shell::Context&, update::Pending&)>;
  // Runs `start` once after the start-up delay, off the GUI thread.
  using Scheduler = std::function<void(std::function<void()> start)>;

  Application();
  ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  // The start-up hook: runs once on the GUI thread before any event. An error
  // makes start-up fail.
  std::expected<void, std::string> start(webview::App& app, Launch launch);

  // Stops what start() left running in the background (the delayed update
  // check) from reaching the shell; call before the shell goes away.
  void shutdown();

  // Entry points of the shell; they do nothing before start() succeeded.
  void menu_event(std::string_view id);
  void second_launch(const std::vector<std::string>& args, std::string_view working_dir);

  // Replaceable by tests.
  UpdateEntry update_check;
  InstallEntry install_update;
  Scheduler schedule_startup_check;

  attention::Attention& attention() { return attention_; }
  update::Pending& pending() { return pending_; }
  // Present once start() has passed the settings steps.
  shell::AppState* state() { return state_ ? &*state_ : nullptr; }
  shell::Context* context() { return context_ ? &*context_ : nullptr; }

 private:
  struct DelayedCheck;

  // The banner's acceptance: the pages are asked first, since the restart
  // that follows the installation ends them.
  void start_install();

  attention::Attention attention_;
  update::Pending pending_;
  std::optional<shell::AppState> state_;
  std::optional<shell::Context> context_;
  std::optional<Core> core_;
  // Shared with the start-up check thread, which may outlive this object.
  std::shared_ptr<DelayedCheck> delayed_check_;
};

}  // namespace app
