/*
 * Drives on_platform_title_changed with sequences of titles on a fake main window and a popup that
 * share one Attention state. After each title it checks the single badge update, any attention
 * request on that window, any desktop notification and the window title. Counts are read only from
 * a leading "(n)". A rise over the stored count gives an informational request and a notification
 * of the added items, while the call mark gives a critical one naming the caller. A focused
 * window, or one whose focus cannot be read, gets neither, though the count is still stored.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "attention/attention.h"
#include "fake_app.h"

namespace {

using webview::AttentionKind;
using Notification = std::pair<std::string, std::string>;

const std::string kCall = "\xF0\x9F\x93\x9E";  // U+1F4DE

// One title change and everything it must cause, and nothing else.
struct Step {
  std::string title;
  // Exactly one badge update is expected per title change; nullopt means no count was found.
  std::optional<int64_t> badge;
  std::optional<AttentionKind> attention = std::nullopt;
  std::optional<Notification> notification = std::nullopt;
  std::string window_title = "";  // empty: not checked
  int window = 0;                 // 0: "main", 1: a popup
  bool focused = false;
  // Makes the focus read fail. The step then raises nothing, like a focused window, and its count
  // is still stored.
  bool focus_unreadable = false;
};

struct Case {
  std::string name;
  std::vector<Step> steps;
};

// Builds the unread notification: added is the rise over the stored count, and total is the new
// count.
Notification unread(int added, int total) {
  return {"ZEVA", std::to_string(added) + " nouvel(s) élément(s) : notifications ZEVA (" +
                      std::to_string(total) + " non lu(s) au total)."};
}

// Builds the call notification: the caller, or a fallback line, followed by a fixed instruction
// line.
Notification call(const std::string& first_line) {
  return {"ZEVA — Appel entrant", first_line + "\nOuvrez ZEVA pour rejoindre ou refuser."};
}

std::string repeat(const std::string& piece, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += piece;
  return text;
}

const auto kInfo = AttentionKind::informational;
const auto kCritical = AttentionKind::critical;

// Plus signs inside the parentheses are skipped, so "(99+)" reads 99 and "(+5+)" reads 5. A space
// inside the parentheses, a count placed after the text, a missing closing parenthesis and a count
// beyond int64 all give no badge. A title with no count stores zero, which is why the popup step
// makes the next rise "(4)" count 4 new items. A title without the call mark ends the call, so the
// next call is announced again.
std::vector<Case> cases() {
  // A count written before the separator is still read, but the caller is then empty and the
  // fallback line is used. Repeated call marks are stripped together. The same call title seen
  // twice is announced once, and a later rise gives an informational notice. The caller is cut to
  // 80 characters, not bytes: each é takes two bytes.
  return {
      {"UnreadCountInBackground",
       {{"(3) Agenda", 3, kInfo, unread(3, 3), "(3) Agenda — ZEVA Notara"}}},
      {"RiseCountsOnlyNewItems",
       {{"(3) Agenda", 3, kInfo, unread(3, 3)}, {"(5) Agenda", 5, kInfo, unread(2, 5)}}},
      {"FallRaisesNothing", {{"(5) Agenda", 5, kInfo, unread(5, 5)}, {"(2) Agenda", 2}}},
      {"PlusSignsAreIgnored", {{"(99+) Agenda", 99, kInfo, unread(99, 99)}}},
      {"LeadingPlusSign", {{"(+5+) Agenda", 5, kInfo, unread(5, 5)}}},
      {"SpaceInsideParentheses", {{"( 3) Agenda", std::nullopt}}},
      {"NoParentheses", {{"3 Agenda", std::nullopt}}},
      {"CountNotAtStart", {{"Agenda (3)", std::nullopt}}},
      {"UnclosedParenthesis", {{"(3 Agenda", std::nullopt}}},
      {"OverflowCountsZero", {{"(99999999999999999999) Agenda", std::nullopt}}},
      {"LeadingSpaceIgnoredAndTitleTrimmed",
       {{" \t(3) Agenda  ", 3, kInfo, unread(3, 3), "(3) Agenda — ZEVA Notara"}}},
      {"EmptyTitle", {{"", std::nullopt, std::nullopt, std::nullopt, "ZEVA Notara"}}},
      {"BlankTitle", {{"  \u00A0 ", std::nullopt, std::nullopt, std::nullopt, "ZEVA Notara"}}},
      {"FocusedRiseIsAbsorbed",
       {{.title = "(3) Agenda",
         .badge = 3,
         .window_title = "(3) Agenda — ZEVA Notara",
         .focused = true},
        {"(3) Agenda", 3}}},
      {"UnreadableFocusRaisesNothing",
       {{.title = "(3) Agenda", .badge = 3, .focus_unreadable = true}, {"(3) Agenda", 3}}},
      {"CallWithCallerAndCount",
       {{kCall + " Équipe projet · (1) Agenda", 1, kCritical, call("Équipe projet"),
         kCall + " Équipe projet · (1) Agenda — ZEVA Notara"}}},
      {"CallAlone", {{kCall, std::nullopt, kCritical, call("Un rappel ZEVA vous attend.")}}},
      {"CallWithoutSeparator",
       {{kCall + " Appel", std::nullopt, kCritical, call("Un rappel ZEVA vous attend.")}}},
      {"CallWithCountBeforeSeparator",
       {{kCall + " (2) · Agenda", 2, kCritical, call("Un rappel ZEVA vous attend.")}}},
      // The white space after the mark is trimmed first, so the separator
      // is no longer found: no caller and no count.
      {"CallWithSeparatorFirst",
       {{kCall + " · (2) Agenda", std::nullopt, kCritical, call("Un rappel ZEVA vous attend.")}}},
      {"RepeatedCallMarks", {{kCall + kCall + " Bob · (1)", 1, kCritical, call("Bob")}}},
      {"OneNotificationPerCall",
       {{kCall + " Bob · (1) Agenda", 1, kCritical, call("Bob")},
        {kCall + " Bob · (1) Agenda", 1},
        {kCall + " Bob · (2) Agenda", 2, kInfo, unread(1, 2)}}},
      {"CallEndsAndAnotherStarts",
       {{kCall + " Bob · Agenda", std::nullopt, kCritical, call("Bob")},
        {"Agenda", std::nullopt},
        {kCall + " Eve · Agenda", std::nullopt, kCritical, call("Eve")}}},
      {"FocusedCallIsNotAnnounced",
       {{.title = kCall + " Bob", .badge = std::nullopt, .focused = true},
        {kCall + " Bob", std::nullopt}}},
      {"CallerCutToEightyCharacters",
       {{kCall + " " + repeat("é", 100) + " · (1)", 1, kCritical, call(repeat("é", 80))}}},
      // Controls and bidirectional overrides never reach the desktop.
      {"CallerAndTitleLoseControlsAndOverrides",
       {{kCall + " \u202Egpj.exe\u202C Bob\n\x1b[2J\u2066 · (1) Agenda\u200F\x07", 1, kCritical,
         call("gpj.exe Bob[2J"), kCall + " gpj.exe Bob[2J · (1) Agenda — ZEVA Notara"}}},
      {"CallerMadeOnlyOfControls",
       {{kCall + " \u202E\u202C\t · Agenda", std::nullopt, kCritical,
         call("Un rappel ZEVA vous attend.")}}},
      {"PopupShareTheState",
       {{"(3) Agenda", 3, kInfo, unread(3, 3)},
        {.title = "Document",
         .badge = std::nullopt,
         .window_title = "Document — ZEVA Notara",
         .window = 1},
        {"(4) Agenda", 4, kInfo, unread(4, 4)}}},
  };
}

class TitleObserver : public ::testing::TestWithParam<Case> {};

TEST_P(TitleObserver, SignalsFollowTheTitles) {
  fake::FakeApp app;
  attention::Attention state;
  webview::WindowSpec main_spec;
  main_spec.label = "main";
  webview::WindowSpec popup_spec;
  popup_spec.label = "popup-1";
  // Both windows are created up front; step.window indexes this array.
  fake::FakeWindow* windows[] = {&dynamic_cast<fake::FakeWindow&>(**app.create_window(main_spec)),
                                 &dynamic_cast<fake::FakeWindow&>(**app.create_window(popup_spec))};

  int index = 0;
  for (const Step& step : GetParam().steps) {
    SCOPED_TRACE("step " + std::to_string(index++) + ": " + step.title);
    fake::FakeWindow& window = *windows[step.window];
    window.focused = step.focused;
    window.fail_reads = step.focus_unreadable;
    // Every recorder is cleared before each step, so the expectations cover only that title
    // change.
    app.badges.clear();
    app.notifications.clear();
    windows[0]->attention.clear();
    windows[1]->attention.clear();

    attention::on_platform_title_changed(app, state, window, step.title);

    EXPECT_EQ(app.badges, std::vector<std::optional<int64_t>>{step.badge});
    std::vector<AttentionKind> kinds;
    if (step.attention) kinds.push_back(*step.attention);
    EXPECT_EQ(window.attention, kinds);
    std::vector<Notification> notes;
    if (step.notification) notes.push_back(*step.notification);
    EXPECT_EQ(app.notifications, notes);
    if (!step.window_title.empty()) {
      EXPECT_EQ(window.title(), step.window_title);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Titles, TitleObserver, ::testing::ValuesIn(cases()),
                         [](const auto& info) { return info.param.name; });

// The first title stores INT64_MIN. The rise to INT64_MAX is worked out without signed overflow
// and reported as the unsigned difference 2^64 − 1 = 18446744073709551615.
TEST(TitleObserverState, NegativePreviousCountDoesNotOverflowTheDifference) {
  fake::FakeApp app;
  attention::Attention state;
  webview::WindowSpec spec;
  spec.label = "main";
  auto& window = dynamic_cast<fake::FakeWindow&>(**app.create_window(spec));

  attention::on_platform_title_changed(app, state, window, "(-9223372036854775808) x");
  attention::on_platform_title_changed(app, state, window, "(9223372036854775807) x");

  ASSERT_EQ(app.notifications.size(), 1u);
  EXPECT_EQ(app.notifications[0].second,
            "18446744073709551615 nouvel(s) élément(s) : notifications ZEVA "
            "(9223372036854775807 non lu(s) au total).");
  // The new count is stored, and no call is active because neither title has the call mark.
  EXPECT_EQ(state.last_unread.load(), INT64_MAX);
  EXPECT_FALSE(state.call_active.load());
}

}  // namespace
