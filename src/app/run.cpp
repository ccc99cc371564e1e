#include "app/run.h"

#include <cstdlib>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "app/application.h"
#include "app/command_line.h"
#include "logging/debug_log.h"
#include "net/curl.h"
#include "timeline/timeline.h"
#include "update/restart.h"
#include "webview/gtk/run.h"

namespace app {

namespace {

constexpr std::string_view kFatal = "Erreur pendant l’exécution de l’application ZEVA dédiée";

[[noreturn]] void fatal(const std::string& description) {
  std::cerr << kFatal << ": " << description << std::endl;
  std::exit(EXIT_FAILURE);
}

}  // namespace

void run(int argc, char** argv) {
  // Help and version need neither the display nor the running copy.
  const CommandLine command_line = read_command_line(
      argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>{});
  switch (command_line.action) {
    case CommandLine::Action::run:
      break;
    case CommandLine::Action::help:
    case CommandLine::Action::version:
      std::cout << command_line.text << std::flush;
      std::exit(EXIT_SUCCESS);
    case CommandLine::Action::usage_error:
      std::cerr << command_line.text << std::flush;
      std::exit(EXIT_FAILURE);
  }

  logging::enable_from_env();
  timeline::start_from_env();
  timeline::mark("start");
  // Started by an update of the running copy: that copy ends first, so this
  // one becomes the running copy.
  update::wait_for_previous_copy();

  // The state objects exist before the shell is built and outlive it.
  Application application;

  // The backend gives one running copy per session (second launches reach
  // `second_launch`), the notification and badge services, the menu and the
  // command bridge; the start-up hook does the rest, in its own order.
  auto status = webview::gtk::run(
      webview::gtk::Options{}, argc, argv,
      [&application](webview::App& app, std::vector<std::string> args) {
        return application.start(app, process_launch(std::move(args)));
      },
      [&application](webview::App&, std::vector<std::string> args, std::string cwd) {
        application.second_launch(args, cwd);
      },
      [&application] {
        // Before the shell goes: the delayed check can no longer start, and
        // running transfers end.
        application.shutdown();
        net::stop_transfers();
      });

  if (!status) fatal(status.error());
  if (*status != 0) std::exit(*status);
}

}  // namespace app
