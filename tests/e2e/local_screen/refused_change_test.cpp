// Changes the settings file refuses, made from the launcher screen: the
// program keeps them in memory, so the screen must show what it holds (and
// what the platform then opens on), with the refusal's text.
#include <gtest/gtest.h>

#include "screen_fixture.h"

namespace screen_test {
namespace {

using webview::gtk::testing::run_until;
using webview::gtk::testing::wait_for_page;

constexpr std::string_view kNotWritten = "Configuration non enregistrable.";

std::string row(const std::string& url, const std::string& inner = "") {
  return "[data-server-list] li[data-url=\"" + url + "\"]" + (inner.empty() ? "" : " " + inner);
}

class RefusedChange : public ScreenTest {
 protected:
  // A folder where the temporary file goes: every write fails, also for root.
  void block_writes() {
    std::filesystem::create_directories(config_dir() / "desktop-settings.json.tmp");
  }
  void allow_writes() { std::filesystem::remove_all(config_dir() / "desktop-settings.json.tmp"); }

  bool message_is(std::string_view text) {
    return wait_for("document.querySelector('[data-result]').textContent === " + js_string(text));
  }
  // The drawer marks this server active, and home shows it.
  bool shows_active(const std::string& url, const std::string& label) {
    return wait_for(
        "document.body.dataset.view === 'home' && document.querySelector(" + js_string(row(url)) +
        ")?.hasAttribute('data-active') && " +
        "document.querySelector('[data-active-label]').textContent === " + js_string(label));
  }
  void clear_message() { js("document.querySelector('[data-result]').textContent = '', true"); }
};

TEST_F(RefusedChange, EachRefusedChangeLeavesTheScreenOnWhatTheProgramHolds) {
  const std::string a = platform_->address();
  Platform other(*pki_);
  const std::string b = other.address();
  save({a, false, {{a, "Siège"}, {b, "Annexe"}}});
  start();
  ASSERT_TRUE(wait_for("document.querySelector('[data-status]').dataset.status === 'ok'"));
  js("window.showServerSettings(), true");
  ASSERT_TRUE(wait_for("window.__zevaScreen.snapshot().drawerOpen"));
  block_writes();
  // Checks record their result in the file, when they can: from now on nothing can.
  const json file_before = settings_file();

  {
    SCOPED_TRACE("« Utiliser » on the other server");
    click(row(b, "[data-use]"));
    ASSERT_TRUE(message_is(kNotWritten));
    EXPECT_TRUE(shows_active(b, "Annexe"));
    EXPECT_TRUE(wait_for("document.querySelector('[data-status]').dataset.status === 'ok'"))
        << "the server now active is checked";
    EXPECT_EQ(settings_file(), file_before);
  }
  {
    SCOPED_TRACE("the automatic-opening switch");
    clear_message();
    click("[data-auto-open]");
    ASSERT_TRUE(message_is(kNotWritten));
    EXPECT_EQ(js("document.querySelector('[data-auto-open]').checked"), true)
        << "the program holds the change";
    EXPECT_EQ(snapshot()["state"]["auto_open"], true);
    EXPECT_EQ(settings_file(), file_before);
  }
  {
    SCOPED_TRACE("saving a server again");
    clear_message();
    type("[data-server]", a);
    type("[data-server-label]", "Siège — essai");
    submit("[data-server-form]");
    ASSERT_TRUE(message_is(kNotWritten));
    EXPECT_TRUE(shows_active(a, "Siège — essai"));
    EXPECT_EQ(text("[data-diag] .diag-summary"), kNotWritten);
    EXPECT_EQ(js("[...document.querySelectorAll('[data-server-list] li')].map((n) => "
                 "n.dataset.url)"),
              json({a, b}));
    EXPECT_EQ(settings_file(), file_before);
  }
  {
    SCOPED_TRACE("removing the active server");
    clear_message();
    click(row(a, "[data-remove]"));
    click(row(a, "[data-remove]"));
    ASSERT_TRUE(message_is(kNotWritten));
    EXPECT_TRUE(shows_active(b, "Annexe"));
    EXPECT_EQ(js("document.querySelectorAll('[data-server-list] li').length"), 1);
    EXPECT_EQ(settings_file(), file_before);
  }

  // The platform opens on the server the screen shows.
  click("[data-open]");
  ASSERT_TRUE(wait_for_main());
  EXPECT_TRUE(wait_for_page(main_window()->web_view(), b + "notara/?zeva_app=notara"));
  EXPECT_EQ(other.page_requests(), 1);
  EXPECT_EQ(platform_->page_requests(), 0);

  // The next write that succeeds stores what was shown all along, the
  // switch included.
  ASSERT_TRUE(main_window()->close());
  ASSERT_TRUE(run_until([&] { return main_window() == nullptr; }));
  allow_writes();
  click("[data-auto-open]");
  ASSERT_TRUE(message_is("Cet écran s’affichera au prochain démarrage."));
  const json file = settings_file();
  EXPECT_EQ(file["active"], b);
  EXPECT_EQ(file["auto_open"], false) << "toggled twice: back where it started";
  ASSERT_EQ(file["servers"].size(), 1u);
  EXPECT_EQ(file["servers"][0]["url"], b);
}

TEST_F(RefusedChange, FirstServerSavedInMemoryOnlyShowsHomeWithTheRefusal) {
  start();
  ASSERT_EQ(view(), "first");
  block_writes();
  const std::string address = platform_->address();
  type("[data-first-address]", address);
  type("[data-first-label]", "Ministère");
  submit("[data-first-form]");
  ASSERT_TRUE(message_is(kNotWritten));
  EXPECT_TRUE(
      wait_for("document.body.dataset.view === 'home' && "
               "document.querySelector('[data-active-label]').textContent === "
               "'Ministère'"));
  EXPECT_EQ(main_window(), nullptr) << "a refused save opens nothing";
  EXPECT_FALSE(std::filesystem::exists(config_dir() / "desktop-settings.json"));
}

}  // namespace
}  // namespace screen_test
