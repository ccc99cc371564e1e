// An automated accessibility audit (axe-core) of every view in both colour
// schemes. Serious and critical findings fail; the others are printed.
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>

#include "settings_portal.h"
#include "tour.h"

namespace screen_test {
namespace {

using webview::gtk::testing::await_promise;
using webview::gtk::testing::run_until;
using webview::gtk::testing::SettingsPortal;

std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Text colours of the product's light palette that fall short of 4.5:1 in
// their ordinary places: primary #3874ff and muted text #6e7891 on the page,
// surface and tint colours, and white on primary. They are printed, not
// failed, as long as the palette stands; any other contrast finding fails.
const std::set<std::pair<std::string, std::string>> kPaletteShortfalls = {
    {"#3874ff", "#f5f7fa"}, {"#3874ff", "#ffffff"}, {"#3874ff", "#e5edff"}, {"#ffffff", "#3874ff"},
    {"#6e7891", "#f5f7fa"}, {"#6e7891", "#ffffff"}, {"#6e7891", "#e5edff"}, {"#6e7891", "#ffe0db"},
    {"#6e7891", "#fff2d9"}, {"#6e7891", "#d9fbd0"},
};

bool palette_shortfall(const json& node) {
  const json& data = node["data"];
  if (!data.is_object() || !data["fgColor"].is_string() || !data["bgColor"].is_string())
    return false;
  return kPaletteShortfalls.contains({data["fgColor"], data["bgColor"]});
}

class Accessibility : public TourTest {
 protected:
  // axe's findings on the page as shown, with the run's options (a script
  // object literal).
  json violations(const std::string& options) {
    const std::string axe = read_text(AXE_CORE_JS);
    EXPECT_FALSE(axe.empty()) << AXE_CORE_JS
                              << " is missing: run `npm ci --prefix tests/e2e/local_screen`";
    if (axe.empty()) return json::array();
    // Transitions over, so that colours are read at rest.
    EXPECT_TRUE(wait_for_rest());
    // Evaluated by the engine on behalf of the test, the script is not
    // subject to the page's content security policy.
    EXPECT_EQ(js(axe + "\n;typeof axe.run === 'function'"), true);
    const auto report = await_promise(
        local().web_view(),
        "axe.run(document, " + options +
            ").then((r) => r.violations.map((v) => ({"
            "  id: v.id, impact: v.impact, help: v.help,"
            "  nodes: v.nodes.map((n) => ({target: n.target.join(' '), summary: n.failureSummary,"
            "                              data: n.any.length ? n.any[0].data : null}))})))",
        60s);
    EXPECT_TRUE(report) << report.error();
    return report ? *report : json::array();
  }
};

TEST_P(Accessibility, NoSeriousOrCriticalViolations) {
  ASSERT_NO_FATAL_FAILURE(show());
  const json report = violations("{resultTypes: ['violations']}");
  for (const json& violation : report) {
    const std::string impact = violation.value("impact", "");
    const bool serious = impact == "serious" || impact == "critical";
    const std::string id = violation.value("id", "");
    std::ostringstream findings;
    std::ostringstream palette;
    for (const json& node : violation["nodes"]) {
      const std::string line =
          "\n    " + node.value("target", "") + " — " + node.value("summary", "");
      if (id == "color-contrast" && palette_shortfall(node))
        palette << line;
      else
        findings << line;
    }
    const std::string head = "[" + impact + "] " + id + ": " + violation.value("help", "");
    if (!palette.str().empty()) std::cout << head << " (palette)" << palette.str() << "\n";
    if (findings.str().empty()) continue;
    if (serious)
      ADD_FAILURE() << head << findings.str();
    else
      std::cout << head << findings.str() << "\n";
  }
}

INSTANTIATE_TEST_SUITE_P(LocalScreen, Accessibility, ::testing::ValuesIn(all_cases()), case_name);

// When the desktop asks for high contrast, the palette meets WCAG AA
// everywhere: no contrast finding is allowed.
class HighContrast : public Accessibility {};

TEST_P(HighContrast, EveryTextAndControlMeetsTheContrastRule) {
  SettingsPortal desktop({{"contrast", 1}});
  ASSERT_TRUE(run_until([&] { return desktop.owned(); }));
  ASSERT_NO_FATAL_FAILURE(show());
  ASSERT_TRUE(wait_for("document.documentElement.hasAttribute('data-high-contrast')"));
  const json report = violations(
      "{runOnly: {type: 'rule', values: ['color-contrast', 'link-in-text-block']},"
      " resultTypes: ['violations']}");
  for (const json& violation : report) {
    std::ostringstream findings;
    for (const json& node : violation["nodes"])
      findings << "\n    " << node.value("target", "") << " — " << node.value("summary", "");
    ADD_FAILURE() << violation.value("id", "") << ": " << violation.value("help", "")
                  << findings.str();
  }
}

INSTANTIATE_TEST_SUITE_P(LocalScreen, HighContrast, ::testing::ValuesIn(all_cases()), case_name);

}  // namespace
}  // namespace screen_test
