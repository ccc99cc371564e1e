/*
 * Scans the arguments for the program's own options and returns a single decision: help text, a
 * version line, or a usage error quoting the bad option. With no option it returns the default run
 * action with empty text, leaving links to the running copy.
 */
#include "app/command_line.h"

#include "config/build.h"
#include "config/config.h"

namespace app {
namespace {

constexpr std::string_view kUsage = "Utilisation : zeva-notara [OPTION…] [LIEN…]\n";

std::string help_text() {
  return std::string(kUsage) + "Ouvre " + std::string(config::kProductName) +
         ", l’application de bureau de la plateforme de notes de réunion ZEVA.\n"
         "Un lien zeva-notara://open?path=/… ouvre sa page dans la copie déjà ouverte.\n"
         "\n"
         "Options :\n"
         "  -h, --help     affiche cette aide et quitte\n"
         "  --version      affiche la version et quitte\n";
}

}  // namespace

CommandLine read_command_line(const std::vector<std::string>& args) {
  // Arguments are read in order and the first option found decides, so "--version --help" prints
  // only the version.
  for (const std::string& arg : args) {
    if (arg == "--") break;
    if (arg == "-h" || arg == "--help") return {CommandLine::Action::help, help_text()};
    if (arg == "--version")
      return {CommandLine::Action::version,
              std::string(config::kProductName) + " " + std::string(config::kAppVersion) + "\n"};
    // A lone "-" and anything not starting with '-' pass through, while "-x" is refused.
    if (arg.size() > 1 && arg.front() == '-')
      return {CommandLine::Action::usage_error,
              "zeva-notara : option inconnue « " + arg + " »\n" + std::string(kUsage) +
                  "« zeva-notara --help » affiche les options.\n"};
  }
  return {};
}

}  // namespace app
