// A page that floods the desktop on its own, in the real engine: hand-offs
// to the system and new windows that no click started are held to a pace;
// the user's own clicks still go through, each of them.
#include <algorithm>
#include <chrono>

#include "fixture.h"

namespace platform_e2e {
namespace {

TEST_F(PlatformTest, AFloodWithoutTheUserIsHeldAndTheUsersClicksGoThrough) {
  webview::gtk::testing::DebugMessages decisions;
  webview::Window* main = open_main();
  ASSERT_NE(main, nullptr);
  const std::string other = "https://127.0.0.1:" + std::to_string(platform_->port()) + "/notara/";

  // Started 1.1 s later, past the time a click's gesture would carry over.
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(js(*main,
               "setTimeout(() => { let n = 0; const t = setInterval(() => { ++n;"
               " location.href = 'mailto:crue' + n + '@zeva.example';"
               " window.open('/notara/?crue=' + n);"
               " window.open('" +
                   other +
                   "?crue=' + n);"
                   " const f = document.createElement('iframe'); f.src = '" +
                   other +
                   "?cadre=' + n; document.body.append(f);"
                   " const a = document.createElement('a'); a.href = 'tel:+331020304' + n;"
                   " document.body.append(a); a.click(); a.remove();"
                   " if (n === 100) { clearInterval(t); window.__fini = true; }"
                   " }, 10); }, 1100); true"),
            true);
  ASSERT_TRUE(run_until([&] { return js(*main, "window.__fini === true") == true; }, 60s));
  // The last request of each kind decided (new windows are before the page
  // goes on, and each location change is overtaken by the click that follows
  // it in the same turn): the pace admits nothing after that.
  for (const std::string& last : {std::string("tel:+331020304100"), other + "?cadre=100"}) {
    ASSERT_TRUE(decisions.wait_for(decisions.navigation("main", last, false))) << last;
  }
  const auto elapsed =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start);
  // The popups admitted are built by now: their windows are made from
  // background tasks, and exist once those have ended.
  ASSERT_TRUE(backend_->finish_tasks(20s));
  // And every hand-off admitted has reached the opener.
  ASSERT_TRUE(wait_openers_done());
  ASSERT_TRUE(run_until([&] {
    std::size_t built = 0;
    for (webview::Window* window : app().windows()) built += window->label().starts_with("popup-");
    return built == context().state.popup_counter.load();
  }));

  std::size_t popups = 0;
  for (webview::Window* window : app().windows()) {
    if (window->label().starts_with("popup-")) ++popups;
  }
  // Five hundred requests; a couple, then one a second, for the whole family.
  const std::size_t bound = 2 + static_cast<std::size_t>(elapsed.count()) + 1;
  EXPECT_LE(opened().size() + popups, bound) << elapsed.count() << " s";
  EXPECT_GE(opened().size() + popups, 1u);
  EXPECT_EQ(js(*main, "location.pathname"), "/notara/");

  // Each click of the user is handed over, however many came before.
  const std::size_t before = opened().size();
  for (int i = 1; i <= 3; ++i) {
    js(*main,
       "__platform.follow('mailto:secretariat" + std::to_string(i) + "@zeva.example'); true");
  }
  ASSERT_TRUE(run_until([&] { return opened().size() == before + 3; }));
  // Each hand-off is a process of its own: they record in any order.
  auto last = opened();
  last.erase(last.begin(), last.begin() + static_cast<std::ptrdiff_t>(before));
  std::ranges::sort(last);
  EXPECT_EQ(last, (std::vector<std::vector<std::string>>{{"mailto:secretariat1@zeva.example"},
                                                         {"mailto:secretariat2@zeva.example"},
                                                         {"mailto:secretariat3@zeva.example"}}));
}

}  // namespace
}  // namespace platform_e2e
