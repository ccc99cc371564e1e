/*
 * Checks that page_alert turns a level and a text into a script evaluated on the window's web
 * view. The call is guarded, so it runs only if the page's alert object has a function of that
 * name. The text becomes a double-quoted literal with quotes, backslashes and line breaks escaped,
 * and a malformed byte replaced. A level that is not a plain identifier, or is empty, evaluates
 * nothing. Each case is one parameter, and the test is named after its name field.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "attention/attention.h"
#include "fake_app.h"

namespace {

struct AlertCase {
  std::string name;
  std::string level;
  std::string text;
  std::string script;  // empty: nothing is evaluated
};

class PageAlert : public ::testing::TestWithParam<AlertCase> {};

TEST_P(PageAlert, EvaluatesTheAlertCall) {
  fake::FakeApp app;
  webview::WindowSpec spec;
  spec.label = "main";
  auto& window = dynamic_cast<fake::FakeWindow&>(**app.create_window(spec));

  attention::page_alert(window.web_view(), GetParam().level, GetParam().text);

  std::vector<std::string> expected;
  // An empty script in the case means no evaluation, so the expected list stays empty.
  if (!GetParam().script.empty()) expected.push_back(GetParam().script);
  EXPECT_EQ(window.view.scripts, expected);
}

// Markup such as a closing script tag passes through unchanged; only quotes, backslashes and line
// breaks are escaped in these cases.
INSTANTIATE_TEST_SUITE_P(
    Alerts, PageAlert,
    ::testing::Values(AlertCase{"Info", "info", "Zoom : 110 %",
                                "window.ZEVAAlerts&&typeof ZEVAAlerts.info==='function'&&"
                                "ZEVAAlerts.info(\"Zoom : 110 %\");"},
                      AlertCase{"QuotesAndLineBreaks", "error", "Il a dit \"non\"\net s'en va\\",
                                "window.ZEVAAlerts&&typeof ZEVAAlerts.error==='function'&&"
                                "ZEVAAlerts.error(\"Il a dit \\\"non\\\"\\net s'en va\\\\\");"},
                      AlertCase{"ScriptLikeText", "success", "</script><b>« x »</b>",
                                "window.ZEVAAlerts&&typeof ZEVAAlerts.success==='function'&&"
                                "ZEVAAlerts.success(\"</script><b>« x »</b>\");"},
                      AlertCase{"MalformedUtf8IsReplaced", "info",
                                "a\xFF"
                                "b",
                                "window.ZEVAAlerts&&typeof ZEVAAlerts.info==='function'&&"
                                "ZEVAAlerts.info(\"a\xEF\xBF\xBD"
                                "b\");"},
                      AlertCase{"LevelThatIsNoIdentifier", "info(1);x", "t", ""},
                      AlertCase{"EmptyLevel", "", "t", ""}),
    [](const auto& info) { return info.param.name; });

}  // namespace
