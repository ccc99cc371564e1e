// Many commands in flight from the local page while others complete: probes
// of a slow server, saves, removals, selections and state reads, in rounds.
// Replies complete on worker threads and on the GUI thread in every order;
// each one must settle with its own result and the engine must come through
// (the suite also runs under AddressSanitizer).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "screen_fixture.h"

namespace screen_test {
namespace {

// Answers the discovery document after 10 to 190 ms, a different delay for
// each request, so that probes finish out of order.
class SlowPlatform {
 public:
  explicit SlowPlatform(const test_https::TestPki& pki)
      : server_(pki, [count = count_](httplib::Server& http) {
          http.Get("/mobile/setup/", [count](const httplib::Request&, httplib::Response& res) {
            const int n = count->fetch_add(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(10 + (n * 37) % 180));
            res.set_content(R"({"service":"zeva-web","reachable":true,"backend_reachable":true})",
                            "application/json");
          });
        }) {}
  std::string address() const { return server_.base_url(); }

 private:
  std::shared_ptr<std::atomic<int>> count_ = std::make_shared<std::atomic<int>>(0);
  test_https::HttpsServer server_;
};

constexpr int kRounds = 6;
constexpr int kCallsPerRound = 48;

TEST_F(ScreenTest, ManyCommandsInFlightAllSettleWithTheirOwnResult) {
  const SlowPlatform slow(*pki_);
  const std::string platform = platform_->address();
  save({.active = platform,
        .auto_open = false,
        .servers = {{.url = platform, .label = "Plateforme"}}});
  start();

  // Each call checks the shape of its own result: a reply delivered to the
  // wrong promise, twice, or never, shows up here.
  const std::string script = R"js((() => {
    const slow = )js" + js_string(slow.address()) +
                             R"js(, platform = )js" + js_string(platform) + R"js(;
    const z = window.__ZEVA__;
    const isState = (s) => s && Array.isArray(s.servers) && typeof s.platform_open === "boolean";
    const isDiagnostic = (d) => d && typeof d.url === "string" && typeof d.web_ok === "boolean";
    const calls = [
      [() => z.invoke("probe_server", {address: slow}), (r) => isDiagnostic(r) && r.url === slow && r.backend_ok],
      [() => z.invoke("save_server", {address: slow, label: "Lent"}), (r) => isDiagnostic(r.diagnostic) && isState(r.state)],
      [() => z.invoke("remove_server", {url: slow}), isState],
      [() => z.invoke("select_server", {url: platform}), (r) => isState(r) && r.active === platform],
      [() => z.invoke("check_active"), isDiagnostic],
      [() => z.invoke("desktop_state"), isState],
      [() => z.invoke("probe_server", {address: "http://x"}), (r) => r.url === "http://x" && !r.address_ok],
      [() => z.invoke("set_auto_open", {enabled: false}), (r) => isState(r) && r.auto_open === false],
    ];
    const round = {settled: 0, wrong: []};
    window.__round = round;
    for (let i = 0; i < )js" +
                             std::to_string(kCallsPerRound) + R"js(; ++i) {
      const [call, check] = calls[i % calls.length];
      call().then(
        (r) => { if (!check(r)) round.wrong.push([i, JSON.stringify(r)]); round.settled++; },
        (e) => { round.wrong.push([i, String(e)]); round.settled++; });
    }
    return true;
  })())js";

  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    ASSERT_EQ(js(script), true);
    ASSERT_TRUE(wait_for("window.__round.settled === " + std::to_string(kCallsPerRound), 120s))
        << "settled: " << js("window.__round.settled");
    EXPECT_EQ(js("window.__round.wrong"), json::array());
  }

  // Still answering, and the file holds one consistent record.
  ASSERT_TRUE(webview::gtk::testing::await_promise(
      local().web_view(),
      "window.__ZEVA__.invoke('select_server', {url: " + js_string(platform) + "})"));
  const auto state = webview::gtk::testing::await_promise(
      local().web_view(), "window.__ZEVA__.invoke('desktop_state')");
  ASSERT_TRUE(state) << state.error();
  EXPECT_EQ((*state)["active"], platform);
  const json file = settings_file();
  ASSERT_TRUE(file.is_object()) << "the settings file does not parse";
  EXPECT_EQ(file["active"], platform);
}

}  // namespace
}  // namespace screen_test
