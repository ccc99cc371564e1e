#include <gtest/gtest.h>

#include <chrono>

#include "shell/pace.h"
#include "shell/platform.h"
#include "shell_fixture.h"

namespace shell::testing {
namespace {

using namespace std::chrono_literals;
using webview::Started;

TEST(Pace, TheUserAlwaysPassesThePageAlonePassesACoupleThenOneASecond) {
  struct Step {
    std::chrono::milliseconds at;
    Started started;
    bool admitted;
  };
  const Step steps[] = {
      {0ms, Started::by_page, true},
      {0ms, Started::by_page, true},
      {0ms, Started::by_page, false},
      {0ms, Started::by_user, true},
      {10ms, Started::by_user, true},
      {500ms, Started::by_page, false},
      {1000ms, Started::by_page, true},
      {1200ms, Started::by_page, false},
      {1200ms, Started::by_user, true},
      {2000ms, Started::by_page, true},
      // A long quiet spell earns the couple again, never more.
      {60000ms, Started::by_page, true},
      {60000ms, Started::by_page, true},
      {60000ms, Started::by_page, false},
  };
  Pace pace;
  const auto start = Pace::Clock::time_point{} + 1h;
  for (const Step& step : steps) {
    SCOPED_TRACE(std::to_string(step.at.count()) + " ms");
    EXPECT_EQ(pace.admit(step.started, start + step.at), step.admitted);
  }
}

// How many of a flood went through at most: the couple, and one for each
// whole second the flood lasted.
std::size_t at_most(Pace::Clock::time_point since) {
  const auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(Pace::Clock::now() - since);
  return 2 + static_cast<std::size_t>(elapsed.count());
}

TEST_F(ShellTest, AFloodOfHandOffsByThePageIsHeldButTheUsersGoThrough) {
  webview::WindowSpec spec =
      build_page_window(context, "main", "https://notes.example.org/notara/", origin_of(kServer));
  const auto start = Pace::Clock::now();
  for (int i = 0; i < 50; ++i) {
    EXPECT_FALSE(spec.navigation(parse("mailto:secretariat@zeva.example?n=" + std::to_string(i)),
                                 webview::Frame::main, Started::by_page));
  }
  const std::size_t flood = app.processes.size();
  EXPECT_GE(flood, 1u);
  EXPECT_LE(flood, at_most(start));
  // Pages of the platform are never held.
  EXPECT_TRUE(spec.navigation(parse("https://notes.example.org/agenda/"), webview::Frame::main,
                              Started::by_page));
  // Every click of the user is handed over.
  for (int i = 0; i < 3; ++i) {
    EXPECT_FALSE(
        spec.navigation(parse("tel:+33102030405"), webview::Frame::main, Started::by_user));
  }
  EXPECT_EQ(app.processes.size(), flood + 3);
}

TEST_F(ShellTest, PopupsOpenedByThePageAloneCannotMultiply) {
  webview::WindowSpec spec =
      build_page_window(context, "main", "https://notes.example.org/notara/", origin_of(kServer));
  const auto start = Pace::Clock::now();
  for (int i = 0; i < 20; ++i) {
    spec.page->new_window(parse("https://notes.example.org/notara/"), Started::by_page);
  }
  app.drain();
  const std::size_t popups = app.created_labels.size();
  EXPECT_GE(popups, 1u);
  EXPECT_LE(popups, at_most(start));
  // The popups' own requests share the pace of the window that opened them.
  for (int i = 0; i < 20; ++i) {
    app.fake_window("popup-1")->spec.page->new_window(parse("https://notes.example.org/cloud/"),
                                                      Started::by_page);
  }
  app.drain();
  EXPECT_LE(app.created_labels.size(), at_most(start));
  // What the user asks for opens, each time.
  const std::size_t before = app.created_labels.size();
  for (int i = 0; i < 3; ++i) {
    app.fake_window("popup-1")->spec.page->new_window(parse("https://notes.example.org/cloud/"),
                                                      Started::by_user);
  }
  app.drain();
  EXPECT_EQ(app.created_labels.size(), before + 3);
}

}  // namespace
}  // namespace shell::testing
