#include "app/run.h"

#include <cstdlib>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "app/application.h"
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
      });
  application.shutdown();

  if (!status) fatal(status.error());
  if (*status != 0) std::exit(*status);
}

}  // namespace app
