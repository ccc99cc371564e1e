// show_notice: which window gets the banner.
#include "update/notice.h"

#include <gtest/gtest.h>

#include "update_fixture.h"

namespace update_test {
namespace {

// The fixture adds a third window, "popup-1", after "settings" and "main". The cases below depend
// on windows being considered in that creation order.
class NoticeTest : public UpdateTest {
 protected:
  fake::FakeWindow* popup_ = static_cast<fake::FakeWindow*>(*app_.create_window(spec("popup-1")));
  // accept is null because show_notice is given no accept label. The newline travels as a JSON
  // escape and "<b>" is kept as plain text.
  const std::string json_ =
      R"({"title":"T","text":"ligne 1\nligne 2 <b>","accept":null,"route":"/__zeva_update__/install"})";

  // Old scripts are cleared so each case sees only this call's banner. drain() then runs the GUI
  // work that show_notice queued.
  void show() {
    for (auto* w : {local_, main_, popup_}) w->view.scripts.clear();
    update::show_notice(app_, "T", "ligne 1\nligne 2 <b>");
    // Nothing happens off the GUI thread.
    EXPECT_TRUE(local_->view.scripts.empty() && main_->view.scripts.empty() &&
                popup_->view.scripts.empty());
    app_.drain();
  }
};

TEST_F(NoticeTest, FirstFocusedWindowElseFirstVisible) {
  struct Case {
    const char* name;
    bool local_visible, main_focused, main_visible, popup_focused, popup_unreadable;
    const char* chosen;  // label, or nullptr for none
  };
  const std::vector<Case> cases{
      {"focused window wins over an earlier visible one", true, true, true, false, false, "main"},
      {"first of two focused windows", true, true, true, true, false, "main"},
      {"no focus: first visible", true, false, true, false, false, "settings"},
      {"no focus: hidden windows are skipped", false, false, true, false, false, "main"},
      {"unreadable window counts as neither", false, false, false, true, true, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    local_->visible = c.local_visible;
    main_->focused = c.main_focused;
    main_->visible = c.main_visible;
    popup_->focused = c.popup_focused;
    // The popup is visible exactly when it is focused, so a focused popup is never a hidden one.
    popup_->visible = c.popup_focused;
    popup_->fail_reads = c.popup_unreadable;
    show();
    for (auto* w : {local_, main_, popup_}) {
      SCOPED_TRACE(w->label());
      // Exactly one window, the chosen one, holds exactly one banner script; every other window
      // holds none.
      EXPECT_EQ(w->view.scripts, c.chosen && w->label() == c.chosen
                                     ? std::vector<std::string>{script(json_)}
                                     : std::vector<std::string>{});
    }
  }
}

// With every window hidden and unfocused, the found update shows no banner but must still be kept
// in pending_.
TEST_F(NoticeTest, UpdateFoundWithoutAnyWindowIsStillStored) {
  for (auto* w : {local_, main_, popup_}) {
    w->focused = false;
    w->visible = false;
  }
  answer(endpoint_path(),
         {200, R"({"version":"1.2.0","url":"https://a.example/p","signature":"c2ln"})"});
  check(false);
  for (auto* w : {local_, main_, popup_}) EXPECT_TRUE(w->view.scripts.empty());
  ASSERT_TRUE(pending_.update);
  EXPECT_EQ(pending_.update->version, "1.2.0");
}

TEST_F(NoticeTest, AcceptLabelAndTextTravelAsJson) {
  // The JSON must escape the quotes in the title, while "</script>" and U+2028 are expected
  // exactly as given. The accept label replaces the null seen in show_notice's banner.
  EXPECT_EQ(update::notice_script({"Titre \"cité\"", "</script>\u2028", "Mettre à jour"}),
            script(R"({"title":"Titre \"cité\"","text":"</script>)"
                   "\u2028"
                   R"(","accept":"Mettre à jour","route":"/__zeva_update__/install"})"));
}

}  // namespace
}  // namespace update_test
