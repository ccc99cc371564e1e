// The program's own options, read before anything claims the display or the
// session bus.
#pragma once

#include <string>
#include <vector>

namespace app {

struct CommandLine {
  enum class Action { run, help, version, usage_error };
  Action action = Action::run;
  // What to print: on standard output for help and version, on standard
  // error for a usage error.
  std::string text;
};

// Reads the arguments after the program path. Anything that is not an option
// (a link) is left to the running copy; "--" ends the options.
CommandLine read_command_line(const std::vector<std::string>& args);

}  // namespace app
