// Desktop services: badge, notifications, child processes, threads, menus.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "badge_listener.h"
#include "notification_server.h"
#include "pages.h"

namespace webview::gtk::testing {
namespace {

using Desktop = PagesTest;

using test_dbus::BadgeListener;
using test_dbus::NotificationServer;

// Printed form of the update signal when the badge is cleared: only count-visible, set to false,
// with no count.
constexpr std::string_view kNoBadge =
    "('application://org.zeva.notara.desktop.desktop', {'count-visible': <false>})";

std::string badge(int count) {
  return "('application://org.zeva.notara.desktop.desktop', {'count': <int64 " +
         std::to_string(count) + ">, 'count-visible': <true>})";
}

TEST_F(Desktop, TheBadgeIsALauncherEntryUpdateSignal) {
  BadgeListener recorder;
  ASSERT_TRUE(recorder.listening());
  app().set_badge(5);
  app().set_badge(std::nullopt);
  // Exactly two signals must arrive, in the order of the calls: the count first, then the
  // clearing.
  ASSERT_TRUE(run_until([&] { return recorder.printed().size() == 2; }));
  EXPECT_EQ(recorder.printed()[0], badge(5));
  EXPECT_EQ(recorder.printed()[1], kNoBadge);
}

TEST_F(Desktop, AFloodOfBadgeCountsSendsAFewUpdatesEndingOnTheLastCount) {
  BadgeListener recorder;
  ASSERT_TRUE(recorder.listening());
  // Two hundred changes over about a second, as a title that flips would.
  for (int i = 1; i <= 200; ++i) {
    // Odd steps set the count to i and even steps clear it, so every step changes the badge: 1,
    // none, 3, none, and so on.
    app().set_badge(i % 2 ? std::optional<int64_t>(i) : std::nullopt);
    run_for(std::chrono::milliseconds(5));
  }
  app().set_badge(7);
  ASSERT_TRUE(run_until(
      [&] { return !recorder.printed().empty() && recorder.printed().back() == badge(7); }));
  // A later count, once the flood's is out: nothing of the flood comes
  // between the two.
  app().set_badge(9);
  // The test waits for 9 only after 7 has been printed. Popping 9 must therefore leave 7 last, or
  // a stale flood value slipped in between.
  ASSERT_TRUE(run_until([&] { return recorder.printed().back() == badge(9); }));
  auto flood = recorder.printed();
  flood.pop_back();
  EXPECT_EQ(flood.back(), badge(7));
  // At most four a second, and one more for the change that started it.
  EXPECT_LE(flood.size(), 12u);
  // At least the flood's first change and the final 7 are sent.
  EXPECT_GE(flood.size(), 2u);
}

TEST_F(Desktop, NotificationsCarryTitleAndBody) {
  NotificationServer server;
  ASSERT_TRUE(server.serving());
  app().notify("ZEVA — Appel entrant", "Équipe projet\nOuvrez ZEVA pour rejoindre ou refuser.");
  app().notify("ZEVA", "2 nouvel(s) élément(s)");
  ASSERT_TRUE(run_until([&] { return server.notifications().size() == 2; }));
  EXPECT_EQ(server.notifications()[0].summary, "ZEVA — Appel entrant");
  EXPECT_EQ(server.notifications()[0].body,
            "Équipe projet\nOuvrez ZEVA pour rejoindre ou refuser.");
  EXPECT_EQ(server.notifications()[1].summary, "ZEVA");
}

TEST_F(Desktop, ANotificationReplacesTheLastOfItsKindInsteadOfStacking) {
  NotificationServer server;
  ASSERT_TRUE(server.serving());
  app().notify("ZEVA", "1 nouvel(s) élément(s)");
  ASSERT_TRUE(run_until([&] { return server.notifications().size() == 1; }));
  // A flood of one kind, and one of another kind in the middle.
  for (int i = 2; i <= 50; ++i) {
    app().notify("ZEVA", std::to_string(i) + " nouvel(s) élément(s)");
    // A single notification of another summary lands at i == 25, in the middle of the flood.
    if (i == 25) app().notify("ZEVA — Appel entrant", "Bob");
  }
  ASSERT_TRUE(run_until([&] {
    return !server.notifications().empty() &&
           server.notifications().back().body == "50 nouvel(s) élément(s)";
  }));
  // One more of each kind: once both are shown, every earlier one of their
  // kind has been sent or replaced by them.
  app().notify("ZEVA", "fin");
  app().notify("ZEVA — Appel entrant", "fin");
  ASSERT_TRUE(run_until([&] {
    // Counts the shown notifications whose body is "fin", using a projection onto Shown::body.
    return std::ranges::count(server.notifications(), std::string("fin"),
                              &NotificationServer::Shown::body) == 2;
  }));
  auto shown = server.notifications();
  ASSERT_EQ(shown.back().body, "fin");
  ASSERT_EQ(shown[shown.size() - 2].body, "fin");
  // Drops the two closing "fin" notifications, leaving only what the first notification, the call
  // and the flood produced.
  shown.resize(shown.size() - 2);
  // The first; the call; the latest of the flood (and the one sent before it
  // when the first's answer came back in between).
  ASSERT_GE(shown.size(), 3u);
  ASSERT_LE(shown.size(), 4u);
  // The first notification replaces nothing, so it carries 0.
  EXPECT_EQ(shown[0].replaces, 0u);
  for (const auto& one : shown) {
    SCOPED_TRACE(one.body);
    // Every later "ZEVA" notification must name 1 as the one it replaces. The first one and the
    // call carry 0.
    const bool replacing = one.summary == "ZEVA" && &one != &shown[0];
    EXPECT_EQ(one.replaces, replacing ? 1u : 0u);
  }
  // The last flood notification actually sent is the newest one, 50.
  EXPECT_EQ(shown.back().body, "50 nouvel(s) élément(s)");
}

TEST_F(Desktop, ChildProcessesGetAnArgumentVectorNotAShellLine) {
  // The file name contains a semicolon: a shell would also run "touch b", so b must not appear.
  const auto tricky = dir_.path() / "a; touch b";
  app().spawn_process({"touch", tricky.string()});
  ASSERT_TRUE(run_until([&] { return std::filesystem::exists(tricky); }));
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / "b"));
  // A program that cannot be started must neither throw nor stop the test.
  app().spawn_process({"zeva-no-such-program-xyz"});  // dropped quietly
}

TEST_F(Desktop, TasksRunOnWorkersAndPostBackToTheGuiThread) {
  const auto gui = std::this_thread::get_id();
  std::optional<std::thread::id> worker;
  std::optional<std::thread::id> posted;
  // The lambdas capture locals by reference. The test keeps them alive by waiting until posted is
  // set, and worker is written before the post.
  app().run_task([&] {
    worker = std::this_thread::get_id();
    app().post_to_gui([&] { posted = std::this_thread::get_id(); });
  });
  ASSERT_TRUE(run_until([&] { return posted.has_value(); }));
  EXPECT_NE(worker, gui);
  EXPECT_EQ(posted, gui);
}

TEST_F(Desktop, MenusBecomeActionsWithAccelerators) {
  using webview::MenuItem;
  std::vector<std::string> events;
  app().set_menu(
      {
          {"ZEVA Notara",
           {MenuItem::standard_item(webview::StandardItem::about), MenuItem::separator(),
            MenuItem::action("server-settings", "Connexion serveur…", "CmdOrCtrl+,"),
            MenuItem::standard_item(webview::StandardItem::quit)}},
          {"Aller",
           {MenuItem::action("page:home", "Mes séances", "CmdOrCtrl+Shift+H"),
            MenuItem::action("zoom-in", "Zoom avant", "CmdOrCtrl+=")}},
      },
      [&](std::string_view id) { events.emplace_back(id); });

  // The menubar holds one item per top-level menu, here two.
  GMenuModel* bar = gtk_application_get_menubar(app().application());
  ASSERT_NE(bar, nullptr);
  ASSERT_EQ(g_menu_model_get_n_items(bar), 2);
  GCharPtr title;
  {
    gchar* raw = nullptr;
    // The label is read from the second top-level menu. GCharPtr takes ownership of the returned
    // string.
    g_menu_model_get_item_attribute(bar, 1, G_MENU_ATTRIBUTE_LABEL, "s", &raw);
    title.reset(raw);
  }
  EXPECT_STREQ(title.get(), "Aller");

  GActionGroup* actions = G_ACTION_GROUP(app().application());
  // Action items are numbered menu-N in order across the whole bar: server-settings is menu-0 and
  // page:home is menu-1. Standard items get std- names instead.
  g_action_group_activate_action(actions, "menu-1", nullptr);
  g_action_group_activate_action(actions, "menu-0", nullptr);
  EXPECT_EQ(events, (std::vector<std::string>{"page:home", "server-settings"}));

  GStrvPtr home(gtk_application_get_accels_for_action(app().application(), "app.menu-1"));
  ASSERT_NE(home.get()[0], nullptr);
  // CmdOrCtrl maps to <Primary>, a letter is lowered, and "," becomes the key name comma.
  EXPECT_STREQ(home.get()[0], "<Primary><Shift>h");
  GStrvPtr settings(gtk_application_get_accels_for_action(app().application(), "app.menu-0"));
  ASSERT_NE(settings.get()[0], nullptr);
  EXPECT_STREQ(settings.get()[0], "<Primary>comma");
  EXPECT_TRUE(g_action_group_has_action(actions, "std-quit"));
  EXPECT_TRUE(g_action_group_has_action(actions, "std-about"));

  // A new menu replaces the old actions.
  app().set_menu({{"Aller", {MenuItem::action("page:agenda", "Agenda")}}},
                 [&](std::string_view id) { events.emplace_back(id); });
  // Setting a menu removes the old actions and restarts the numbering, so menu-0 now triggers
  // page:agenda.
  EXPECT_FALSE(g_action_group_has_action(actions, "menu-1"));
  EXPECT_FALSE(g_action_group_has_action(actions, "std-quit"));
  g_action_group_activate_action(actions, "menu-0", nullptr);
  EXPECT_EQ(events, (std::vector<std::string>{"page:home", "server-settings", "page:agenda"}));
}

}  // namespace
}  // namespace webview::gtk::testing
