// The test pages of this folder, served under zeva-local://app/.
#pragma once

#include <string>
#include <string_view>

#include "harness.h"

namespace webview::gtk::testing {

inline constexpr std::string_view kTestPagesRoot = "/org/zeva/notara/test/pages";

inline std::string page(std::string_view name) {
  return "zeva-local://app/" + std::string(name);
}

// A backend serving this folder's pages.
class PagesTest : public BackendTest {
 protected:
  void configure(Options& options) override { options.asset_root = kTestPagesRoot; }
};

}  // namespace webview::gtk::testing
