// The title observer in the real engine: page titles become window titles
// and the launcher badge (the Unity LauncherEntry Update signal on D-Bus).
#include <gtk/gtk.h>

#include <algorithm>

#include "badge_listener.h"
#include "fixture.h"
#include "notification_server.h"

using webview::gtk::testing::native_window;

namespace platform_e2e {
namespace {

using test_dbus::BadgeListener;
using test_dbus::NotificationServer;

TEST_F(PlatformTest, PageTitlesBecomeWindowTitlesBadgeAttentionAndNotifications) {
  BadgeListener badge;
  ASSERT_TRUE(badge.listening());
  NotificationServer notifications;
  ASSERT_TRUE(notifications.serving());
  webview::Window* main = open_main("/agenda/");
  ASSERT_NE(main, nullptr);
  ASSERT_TRUE(run_until([&] { return main->title() == "Agenda — ZEVA Notara"; })) << main->title();

  // Keyboard focus elsewhere: a window of this process that is no page window.
  GtkWidget* elsewhere = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_widget_show(elsewhere);
  gtk_window_present(GTK_WINDOW(elsewhere));
  ASSERT_TRUE(run_until([&] { return !main->is_focused().value_or(true); }, 5s));
  EXPECT_FALSE(gtk_window_get_urgency_hint(native_window(*main)));

  struct Case {
    std::string page_title;
    std::string window_title;
    std::string badge;
    std::string notification;  // "title|body"; empty: none
  };
  const std::vector<Case> cases{
      {"(3) Agenda", "(3) Agenda — ZEVA Notara", "3",
       "ZEVA|3 nouvel(s) élément(s) : notifications ZEVA (3 non lu(s) au total)."},
      {"(99+) Agenda", "(99+) Agenda — ZEVA Notara", "99",
       "ZEVA|96 nouvel(s) élément(s) : notifications ZEVA (99 non lu(s) au total)."},
      {"(2) Agenda", "(2) Agenda — ZEVA Notara", "2", ""},
      {"  📞 Équipe projet · (4) Agenda  ", "📞 Équipe projet · (4) Agenda — ZEVA Notara", "4",
       "ZEVA — Appel entrant|Équipe projet\nOuvrez ZEVA pour rejoindre ou refuser."},
      {"📞 Équipe projet · (4) Agenda", "📞 Équipe projet · (4) Agenda — ZEVA Notara", "4", ""},
      {"Agenda (3)", "Agenda (3) — ZEVA Notara", "-", ""},
      {"   ", "ZEVA Notara", "-", ""},
  };
  std::vector<std::string> expected_notifications;
  for (const Case& test : cases) {
    SCOPED_TRACE(test.page_title);
    js(*main, "document.title = " + nlohmann::json(test.page_title).dump() + "; true");
    EXPECT_TRUE(run_until([&] { return main->title() == test.window_title; })) << main->title();
    EXPECT_TRUE(run_until([&] { return badge.last() == test.badge; })) << badge.last();
    if (!test.notification.empty()) {
      expected_notifications.push_back(test.notification);
      EXPECT_TRUE(
          run_until([&] { return notifications.shown().size() == expected_notifications.size(); }));
    }
  }
  EXPECT_TRUE(gtk_window_get_urgency_hint(native_window(*main)));
  // One more of each kind, sent as the observer sends them: once both are
  // shown, every earlier one of their kind has been sent.
  app().notify("ZEVA", "fin");
  app().notify("ZEVA — Appel entrant", "fin");
  ASSERT_TRUE(run_until([&] {
    return std::ranges::count(notifications.shown(), std::string("ZEVA|fin")) == 1 &&
           std::ranges::count(notifications.shown(), std::string("ZEVA — Appel entrant|fin")) == 1;
  }));
  auto shown = notifications.shown();
  std::erase_if(shown, [](const std::string& text) { return text.ends_with("|fin"); });
  EXPECT_EQ(shown, expected_notifications);

  // A popup's title reaches the observer too, for its own window.
  platform_->set_title("/notara/document/", "(4) Document");
  EXPECT_EQ(js(*main, "__platform.open('/notara/document/')"), true);
  webview::Window* popup = wait_window("popup-1");
  ASSERT_NE(popup, nullptr);
  EXPECT_TRUE(run_until([&] { return popup->title() == "(4) Document — ZEVA Notara"; }))
      << popup->title();
  EXPECT_TRUE(run_until([&] { return badge.last() == "4"; })) << badge.last();
  EXPECT_EQ(main->title(), "ZEVA Notara");
  gtk_widget_destroy(elsewhere);
}

// A caller's name is text: a server that reads the body as markup gets it
// escaped, one that shows the body as it is gets it unchanged.
TEST_F(PlatformTest, CallerNamesReachTheNotificationServerAsText) {
  webview::Window* main = open_main("/agenda/");
  ASSERT_NE(main, nullptr);
  GtkWidget* elsewhere = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_widget_show(elsewhere);
  gtk_window_present(GTK_WINDOW(elsewhere));
  ASSERT_TRUE(run_until([&] { return !main->is_focused().value_or(true); }, 5s));

  struct Case {
    std::vector<std::string> capabilities;
    std::string body;
  };
  const std::vector<Case> cases{
      {{"body", "body-markup", "persistence"},
       "R&amp;D &lt;b&gt;x&lt;/b&gt; &amp;amp; &lt;a href=\"https://x.example/\"&gt;y&lt;/a&gt;\n"
       "Ouvrez ZEVA pour rejoindre ou refuser."},
      {{"body"},
       "R&D <b>x</b> &amp; <a href=\"https://x.example/\">y</a>\n"
       "Ouvrez ZEVA pour rejoindre ou refuser."},
  };
  NotificationServer notifications;
  ASSERT_TRUE(notifications.serving());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& test = cases[i];
    SCOPED_TRACE(test.body);
    notifications.set_capabilities(test.capabilities);
    // A call starts (the previous title had no telephone mark).
    js(*main,
       "document.title = '📞 R&D <b>x</b> &amp; <a href=\"https://x.example/\">y</a> · Agenda';"
       "true");
    ASSERT_TRUE(run_until([&] { return notifications.shown().size() == i + 1; }));
    EXPECT_EQ(notifications.shown()[i], "ZEVA — Appel entrant|" + test.body);
    js(*main, "document.title = 'Agenda'; true");
    ASSERT_TRUE(run_until([&] { return main->title() == "Agenda — ZEVA Notara"; }));
  }
  gtk_widget_destroy(elsewhere);
}

TEST_F(PlatformTest, AFloodOfTitlesGivesOneNotificationAndAFewBadgeUpdates) {
  BadgeListener badge;
  ASSERT_TRUE(badge.listening());
  NotificationServer notifications;
  ASSERT_TRUE(notifications.serving());
  webview::Window* main = open_main("/agenda/");
  ASSERT_NE(main, nullptr);
  GtkWidget* elsewhere = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_widget_show(elsewhere);
  gtk_window_present(GTK_WINDOW(elsewhere));
  ASSERT_TRUE(run_until([&] { return !main->is_focused().value_or(true); }, 5s));

  // Eighty flips every 20 ms, then a last count.
  const auto start = std::chrono::steady_clock::now();
  js(*main,
     "(() => { let n = 0; const t = setInterval(() => {"
     " document.title = (++n % 2 ? '(1)' : '(0)') + ' Agenda';"
     " if (n === 80) { clearInterval(t); document.title = '(3) Agenda'; window.__fini = true; }"
     " }, 20); return true; })()");
  ASSERT_TRUE(run_until([&] { return js(*main, "window.__fini === true") == true; }));
  const auto flood = std::chrono::duration<double>(std::chrono::steady_clock::now() - start);
  ASSERT_TRUE(run_until([&] { return badge.last() == "3"; })) << badge.last();
  // A later count, set as the observer sets it: nothing of the flood comes
  // between the two.
  app().set_badge(5);
  ASSERT_TRUE(run_until([&] { return badge.last() == "5"; })) << badge.last();
  auto updates = badge.updates();
  updates.pop_back();
  EXPECT_EQ(updates.back(), "3");
  EXPECT_EQ(main->title(), "(3) Agenda — ZEVA Notara");
  // At most four a second, and the last one.
  EXPECT_LE(updates.size(), static_cast<std::size_t>(4 * flood.count()) + 6)
      << flood.count() << " s";

  // Every rise was announced in the same notification, replaced each time;
  // the last rise, to three, always is (from whichever count the engine
  // reported last before it).
  ASSERT_TRUE(run_until([&] {
    const auto shown = notifications.shown();
    return !shown.empty() && shown.back().starts_with("ZEVA|") &&
           shown.back().ends_with("(3 non lu(s) au total).");
  })) << (notifications.shown().empty() ? "" : notifications.shown().back());
  ASSERT_FALSE(notifications.shown().empty());
  EXPECT_EQ(notifications.replaced().front(), 0u);
  for (std::size_t i = 1; i < notifications.replaced().size(); ++i) {
    EXPECT_EQ(notifications.replaced()[i], 1u) << notifications.shown()[i];
  }
  gtk_widget_destroy(elsewhere);
}

}  // namespace
}  // namespace platform_e2e
