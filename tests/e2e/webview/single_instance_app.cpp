// A minimal program on webview::gtk::run for the process-level tests.
// ZEVA_TEST_APP_ID names the application, ZEVA_TEST_OUT the file where it
// writes what it saw. Arguments: "fail" makes the start-up hook fail; a
// second launch with "close" closes the first copy's window.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "webview/gtk/run.h"

namespace {

std::string join(const std::vector<std::string>& args) {
  std::string out;
  for (const auto& arg : args) out += "[" + arg + "]";
  return out;
}

bool has(const std::vector<std::string>& args, const char* word) {
  return std::ranges::find(args, word) != args.end();
}

}  // namespace

int main(int argc, char** argv) {
  const char* app_id = std::getenv("ZEVA_TEST_APP_ID");
  const char* out_path = std::getenv("ZEVA_TEST_OUT");
  if (!app_id || !out_path) return 2;
  const std::string out_file = out_path;
  auto write = [&](const std::string& line) {
    std::ofstream(out_file, std::ios::app) << line << "\n";
  };

  webview::gtk::Options options;
  options.app_id = app_id;
  options.ephemeral = true;
  auto status = webview::gtk::run(
      options, argc, argv,
      [&](webview::App& app, std::vector<std::string> args) -> std::expected<void, std::string> {
        if (has(args, "fail")) return std::unexpected("Démarrage refusé.");
        auto window = app.create_window({.label = "main", .title = "A", .url = "about:blank"});
        if (!window) return std::unexpected(window.error());
        write("started " + join(args));
        return {};
      },
      [&](webview::App& app, std::vector<std::string> args, std::string cwd) {
        write("second " + join(args) + " cwd=" + cwd);
        if (has(args, "close")) {
          if (webview::Window* window = app.window("main")) (void)window->close();
        }
      });
  if (!status) {
    std::fprintf(stderr, "Erreur : %s\n", status.error().c_str());
    return 3;
  }
  write("ended " + std::to_string(*status));
  return *status;
}
