/*
 * Checks how accelerator strings are turned into GTK syntax. Modifiers become bracketed names such
 * as <Primary>, and CmdOrCtrl, CommandOrControl and Ctrl all give <Primary>. Letters are
 * lowercased and punctuation is spelled out as key names. An empty string, a missing key, an
 * unknown modifier or an unknown key name gives nullopt. The plural form returns a list of
 * spellings for zoom keys, adding the other keys users press for them, and returns an empty list
 * where conversion fails.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "webview/gtk/accelerator.h"

namespace {

TEST(Accelerator, ConvertsToGtkSyntax) {
  // Modifier names match in any letter case and keep the order they were written in. "+" and
  // "Plus" both name the plus key, and named keys such as F4 or Escape keep their capitals.
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"CmdOrCtrl+Shift+H", "<Primary><Shift>h"},
      {"CmdOrCtrl+,", "<Primary>comma"},
      {"CmdOrCtrl+=", "<Primary>equal"},
      {"CmdOrCtrl+-", "<Primary>minus"},
      {"CmdOrCtrl+0", "<Primary>0"},
      {"CmdOrCtrl+R", "<Primary>r"},
      {"CmdOrCtrl+Plus", "<Primary>plus"},
      {"CmdOrCtrl++", "<Primary>plus"},
      {"CommandOrControl+Alt+F4", "<Primary><Alt>F4"},
      {"Ctrl+Shift+Escape", "<Primary><Shift>Escape"},
      {"F11", "F11"},
      {"shift+cmdorctrl+n", "<Shift><Primary>n"},
      {"", std::nullopt},
      {"CmdOrCtrl+", std::nullopt},
      {"Hyper+K", std::nullopt},
      {"CmdOrCtrl+F99", std::nullopt},
      {"CmdOrCtrl+NoSuchKey", std::nullopt},
  };
  for (const auto& [input, expected] : cases) {
    SCOPED_TRACE(input);
    EXPECT_EQ(webview::gtk::to_gtk_accelerator(input), expected);
  }
}

TEST(Accelerator, ZoomKeysComeWithTheKeysUsersPressForThem) {
  using List = std::vector<std::string>;
  // In every case here the first entry equals what to_gtk_accelerator gives for the same input;
  // the alternates follow it.
  const std::pair<std::string, List> cases[] = {
      // Ctrl++ is Shift+= on some layouts and a key of its own on others;
      // GTK matches "plus" for both, since Shift is what reached the symbol.
      {"CmdOrCtrl+=", {"<Primary>equal", "<Primary>plus", "<Primary>KP_Add"}},
      {"CmdOrCtrl+Plus", {"<Primary>plus", "<Primary>equal", "<Primary>KP_Add"}},
      {"CmdOrCtrl+-", {"<Primary>minus", "<Primary>KP_Subtract"}},
      {"CmdOrCtrl+0", {"<Primary>0", "<Primary>KP_0"}},
      {"CmdOrCtrl+Shift+H", {"<Primary><Shift>h"}},
      {"CmdOrCtrl+,", {"<Primary>comma"}},
      {"Hyper+K", {}},
  };
  for (const auto& [input, expected] : cases) {
    SCOPED_TRACE(input);
    EXPECT_EQ(webview::gtk::to_gtk_accelerators(input), expected);
  }
}

}  // namespace
