#include "app/application.h"

#include <cstdlib>
#include <mutex>
#include <thread>

#include "app/deep_link.h"
#include "app/launcher_window.h"
#include "app/legacy.h"
#include "app/menu.h"
#include "config/config.h"
#include "files/private_dir.h"
#include "logging/debug_log.h"
#include "shell/platform.h"
#include "update/check.h"
#include "update/install.h"
#include "update/notice.h"

namespace app {

// The start-up check thread reaches the application only through this, so an
// application that has ended in the meantime is never touched.
struct Application::DelayedCheck {
  std::mutex mutex;
  std::function<void()> start;  // empty once the application is gone

  void run() {
    std::lock_guard lock(mutex);
    if (start) start();
  }
};

namespace {

void sleep_then(std::function<void()> start) {
  std::thread([start = std::move(start)] {
    std::this_thread::sleep_for(kStartupCheckDelay);
    start();
  }).detach();
}

// The notice of a run whose pages' data cannot be written in `dir`.
std::string memory_only_notice(std::string_view dir) {
  return "Les données des pages (connexion, copie hors connexion) ne peuvent pas être "
         "enregistrées dans « " +
         std::string(dir) + " » : elles seront oubliées à la fermeture de " +
         std::string(config::kProductName) + ".";
}

// The notice of a run whose settings cannot be kept private in `dir`.
std::string settings_memory_only_notice(std::string_view dir) {
  return "Les réglages (serveurs, préférences) ne peuvent pas être enregistrés dans « " +
         std::string(dir) + " » : ils seront oubliés à la fermeture de " +
         std::string(config::kProductName) + ".";
}

}  // namespace

Launch process_launch(std::vector<std::string> args) {
  Launch launch;
  launch.args = std::move(args);
  launch.getenv = [](const char* name) -> const char* { return std::getenv(name); };
  launch.config_dir = [] { return settings::config_dir_from_env(); };
  return launch;
}

Application::Application()
    : update_check(update::start_update_check),
      install_update(update::install_pending_update),
      schedule_startup_check(sleep_then),
      delayed_check_(std::make_shared<DelayedCheck>()) {}

Application::~Application() {
  shutdown();
}

void Application::shutdown() {
  std::lock_guard lock(delayed_check_->mutex);
  delayed_check_->start = nullptr;
}

std::expected<void, std::string> Application::start(webview::App& app, Launch launch) {
  // The menu exists from start-up on; its events reach the core once it is built.
  app.set_menu(build_menu(), [this](std::string_view id) { menu_event(id); });

  // 1. Configuration directory: without it nothing can be kept.
  auto config_dir = launch.config_dir();
  if (!config_dir) return std::unexpected(config_dir.error());

  // Ours alone: a folder others may enter is narrowed now, before anything is
  // read from it; what another account's folder holds may have been planted.
  const auto config_private = files::narrow_dir(*config_dir);
  const bool foreign_config =
      !config_private && config_private.error() == files::NotPrivate::foreign;

  // 2–5. Settings, legacy address, repair; nothing is written here.
  settings::Settings initial = startup_settings(*config_dir, launch.getenv, !foreign_config);

  logging::message("start-up: settings in " + config_dir->string() + ", " +
                   std::to_string(initial.servers.size()) + " server(s), active " +
                   (initial.active.empty() ? std::string("none") : initial.active));

  // 6. The application state, and what the handlers work with.
  state_.emplace(*config_dir, std::move(initial));
  context_.emplace(shell::Context{app, *state_, attention_, [this] { start_install(); }});
  core_.emplace(Core{*context_,
                     [this](bool interactive) { update_check(*context_, pending_, interactive); }});

  // The local screen's commands, before the window that calls them.
  webview::CommandRouter router;
  const local::AutoOpenCheck auto_open_check =
      local::register_commands(router, *context_, std::move(launch.local_options));
  app.set_command_router(std::move(router));

  // 7. The launcher window.
  auto window = app.create_window(launcher_window_spec(*context_));
  if (!window) return std::unexpected(window.error());

  // Pages then work on memory only: said once, since sign-ins and offline
  // copies will not outlive this run.
  if (const auto dir = app.unwritable_data_dir()) {
    app.notify(std::string(config::kProductName), memory_only_notice(*dir));
  }
  // The settings then live in memory too: every save is refused.
  if (!config_private && config_private.error() != files::NotPrivate::missing) {
    app.notify(std::string(config::kProductName),
               settings_memory_only_notice(config_dir->string()));
  }

  // With the automatic opening, the server check runs while the launcher window
  // loads, and the platform window is built meanwhile, hidden, with its web
  // process; the local screen still decides whether the platform opens.
  // No host lookup ahead through the engine: a page load that follows one of
  // its DNS prefetches for the same host may never start.
  if (auto_open_check.start()) shell::prepare_platform_window(*context_);

  // 8. Links given at launch, in order (later links arrive as second launches).
  for (const std::string& link : launch_links(launch.args)) handle_deep_link(*context_, link);

  // 9. One silent update check shortly after start.
  {
    std::lock_guard lock(delayed_check_->mutex);
    // The check hands itself to the async runtime and returns at once.
    delayed_check_->start = [this] { update_check(*context_, pending_, false); };
  }
  schedule_startup_check([check = delayed_check_] { check->run(); });

  // 10. The close handler of the launcher window, if a link has not closed it.
  if (webview::Window* local = app.window(shell::kLauncherLabel))
    local->on_close_request([this] { return on_launcher_close(*context_); });

  return {};
}

void Application::start_install() {
  bool offered = false;
  {
    std::lock_guard lock(pending_.mutex);
    offered = pending_.update.has_value();
  }
  // Taken already by an earlier acceptance: nothing is installed, nothing to ask.
  if (!offered) {
    install_update(*context_, pending_);
    return;
  }
  // A page the user keeps cancels the update; its banner stays.
  context_->app.ask_pages([this](bool may_end) {
    if (may_end) {
      install_update(*context_, pending_);
    } else {
      update::restore_banners(context_->app);
    }
  });
}

void Application::menu_event(std::string_view id) {
  if (core_) on_menu_event(*core_, id);
}

void Application::second_launch(const std::vector<std::string>& args,
                                std::string_view working_dir) {
  if (context_) on_second_launch(*context_, args, working_dir);
}

}  // namespace app
