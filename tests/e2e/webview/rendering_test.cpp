// The rendering the backend picks for the machine.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "pages.h"

namespace webview::gtk::testing {
namespace {

// Builds two fake DRI folders, one with card0 and renderD128 and one with only card0, plus a path
// that does not exist.
TEST(Rendering, SoftwareWithoutAGpuRenderNodeOrWhenMesaIsToldSo) {
  test_temp::TempDir dir;
  const auto with_gpu = dir.path() / "gpu";
  const auto display_only = dir.path() / "display";
  std::filesystem::create_directories(with_gpu);
  std::filesystem::create_directories(display_only);
  // A temporary ofstream creates an empty file and closes it at the end of the statement; only the
  // file's name matters.
  std::ofstream(with_gpu / "card0");
  std::ofstream(with_gpu / "renderD128");
  std::ofstream(display_only / "card0");
  struct Case {
    std::filesystem::path dri;
    const char* libgl_always_software;
    bool software;
  };
  // With a render node present, the variable unset, "" or "0" gives hardware, while "1" or "true"
  // gives software. No render node, or no folder at all, gives software.
  const std::vector<Case> cases = {
      {with_gpu, nullptr, false},
      {with_gpu, "", false},
      {with_gpu, "0", false},
      {with_gpu, "1", true},
      {with_gpu, "true", true},
      {display_only, nullptr, true},
      {dir.path() / "absent", nullptr, true},
  };
  for (const Case& c : cases) {
    // Each case prints its folder and variable, with nullptr shown as "(unset)", so a failure
    // names its case.
    EXPECT_EQ(renders_in_software(c.dri, c.libgl_always_software), c.software)
        << c.dri << " " << (c.libgl_always_software ? c.libgl_always_software : "(unset)");
  }
}

// Every view follows the backend's policy, the local window's included.
TEST_F(PagesTest, EveryViewUsesTheBackendsAccelerationPolicy) {
  webview::Window* local =
      open({.label = "settings", .url = page("bridge.html"), .command_bridge = true});
  webview::Window* main = open({.label = "main", .url = page("sub.html"), .page = PageHandlers{}});
  ASSERT_NE(local, nullptr);
  ASSERT_NE(main, nullptr);
  // The command-bridge window and the plain page window are both checked against the app's policy.
  for (webview::Window* window : {local, main}) {
    EXPECT_EQ(webkit_settings_get_hardware_acceleration_policy(
                  webkit_web_view_get_settings(native_view(*window))),
              app().acceleration_policy())
        << window->label();
  }
}

}  // namespace
}  // namespace webview::gtk::testing
