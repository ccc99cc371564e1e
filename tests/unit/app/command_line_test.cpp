// The program's options: help and version, unknown options, and links left
// to the running copy.
#include "app/command_line.h"

#include <gtest/gtest.h>

#include "config/build.h"

namespace {

using Action = app::CommandLine::Action;

TEST(CommandLine, OptionsAndLinks) {
  struct Case {
    std::vector<std::string> args;
    Action action;
    std::string starts;  // the printed text begins so; empty for no text
  };
  const std::string usage = "Utilisation : zeva-notara [OPTION…] [LIEN…]\n";
  const std::vector<Case> cases{
      {{}, Action::run, ""},
      {{"zeva-notara://open?path=/agenda/"}, Action::run, ""},
      {{"--help"}, Action::help, usage + "Ouvre ZEVA Notara, l’application de bureau"},
      {{"-h"}, Action::help, usage},
      {{"zeva-notara://open?path=/", "--help"}, Action::help, usage},
      {{"--version"}, Action::version, "ZEVA Notara " + std::string(config::kAppVersion) + "\n"},
      {{"--verbose"}, Action::usage_error, "zeva-notara : option inconnue « --verbose »\n" + usage},
      {{"-x", "--help"}, Action::usage_error, "zeva-notara : option inconnue « -x »\n"},
      {{"--version=2"}, Action::usage_error, "zeva-notara : option inconnue « --version=2 »\n"},
      // After "--", everything is a link, even what looks like an option.
      {{"--", "--help"}, Action::run, ""},
      {{"-"}, Action::run, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const app::CommandLine read = app::read_command_line(c.args);
    EXPECT_EQ(read.action, c.action);
    if (c.starts.empty()) {
      EXPECT_EQ(read.text, "");
    } else {
      EXPECT_EQ(read.text.substr(0, c.starts.size()), c.starts) << read.text;
    }
  }
}

}  // namespace
