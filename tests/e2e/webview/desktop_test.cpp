// Desktop services: badge, notifications, child processes, threads, menus.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "pages.h"

namespace webview::gtk::testing {
namespace {

using Desktop = PagesTest;

GDBusConnection* session_bus() {
  static GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  return bus;
}

// The launcher entry's Update signals, printed, as they arrive.
class BadgeRecorder {
 public:
  BadgeRecorder() {
    // Only this process's own signals: tests running beside this one on the
    // shared bus send theirs for the same application.
    subscription_ = g_dbus_connection_signal_subscribe(
        session_bus(), g_dbus_connection_get_unique_name(session_bus()),
        "com.canonical.Unity.LauncherEntry", "Update", nullptr, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
        +[](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
            GVariant* parameters, gpointer data) {
          GCharPtr text(g_variant_print(parameters, FALSE));
          static_cast<std::vector<std::string>*>(data)->push_back(text.get());
        },
        &updates, nullptr);
  }
  ~BadgeRecorder() { g_dbus_connection_signal_unsubscribe(session_bus(), subscription_); }
  std::vector<std::string> updates;

 private:
  guint subscription_ = 0;
};

constexpr std::string_view kNoBadge =
    "('application://org.zeva.notara.desktop.desktop', {'count-visible': <false>})";

std::string badge(int count) {
  return "('application://org.zeva.notara.desktop.desktop', {'count': <int64 " +
         std::to_string(count) + ">, 'count-visible': <true>})";
}

TEST_F(Desktop, TheBadgeIsALauncherEntryUpdateSignal) {
  ASSERT_NE(session_bus(), nullptr);
  BadgeRecorder recorder;
  app().set_badge(5);
  app().set_badge(std::nullopt);
  ASSERT_TRUE(run_until([&] { return recorder.updates.size() == 2; }));
  EXPECT_EQ(recorder.updates[0], badge(5));
  EXPECT_EQ(recorder.updates[1], kNoBadge);
}

TEST_F(Desktop, AFloodOfBadgeCountsSendsAFewUpdatesEndingOnTheLastCount) {
  ASSERT_NE(session_bus(), nullptr);
  BadgeRecorder recorder;
  // Two hundred changes over about a second, as a title that flips would.
  for (int i = 1; i <= 200; ++i) {
    app().set_badge(i % 2 ? std::optional<int64_t>(i) : std::nullopt);
    run_for(std::chrono::milliseconds(5));
  }
  app().set_badge(7);
  ASSERT_TRUE(
      run_until([&] { return !recorder.updates.empty() && recorder.updates.back() == badge(7); }));
  run_for(std::chrono::milliseconds(600));
  EXPECT_EQ(recorder.updates.back(), badge(7));
  // At most four a second, and one more for the change that started it.
  EXPECT_LE(recorder.updates.size(), 12u);
  EXPECT_GE(recorder.updates.size(), 2u);
}

// A stand-in for the desktop's notification server.
struct NotificationServer {
  struct Shown {
    std::string summary;
    std::string body;
    guint replaces = 0;
  };
  std::vector<Shown> shown;
  guint owner = 0;
  guint registration = 0;
  bool ready = false;
  GDBusNodeInfo* info = nullptr;

  bool start() {
    static const char* kInterface =
        "<node><interface name='org.freedesktop.Notifications'>"
        "<method name='Notify'><arg type='s' direction='in'/><arg type='u' direction='in'/>"
        "<arg type='s' direction='in'/><arg type='s' direction='in'/><arg type='s' "
        "direction='in'/>"
        "<arg type='as' direction='in'/><arg type='a{sv}' direction='in'/>"
        "<arg type='i' direction='in'/><arg type='u' direction='out'/></method>"
        "<method name='GetCapabilities'><arg type='as' direction='out'/></method>"
        "</interface></node>";
    info = g_dbus_node_info_new_for_xml(kInterface, nullptr);
    if (!info) return false;
    static const GDBusInterfaceVTable vtable = {
        +[](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
            GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
          auto* server = static_cast<NotificationServer*>(data);
          if (g_strcmp0(method, "Notify") == 0) {
            const gchar* summary = nullptr;
            const gchar* body = nullptr;
            guint replaces = 0;
            g_variant_get_child(parameters, 1, "u", &replaces);
            g_variant_get_child(parameters, 3, "&s", &summary);
            g_variant_get_child(parameters, 4, "&s", &body);
            server->shown.push_back({summary, body, replaces});
            // As a server does: a replaced notification keeps its id.
            const guint id = replaces ? replaces : static_cast<guint>(server->shown.size());
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", id));
          } else {
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(as)", nullptr));
          }
        },
        nullptr,
        nullptr,
        {}};
    registration =
        g_dbus_connection_register_object(session_bus(), "/org/freedesktop/Notifications",
                                          info->interfaces[0], &vtable, this, nullptr, nullptr);
    owner = g_bus_own_name_on_connection(
        session_bus(), "org.freedesktop.Notifications", G_BUS_NAME_OWNER_FLAGS_NONE,
        +[](GDBusConnection*, const gchar*, gpointer data) {
          static_cast<NotificationServer*>(data)->ready = true;
        },
        nullptr, this, nullptr);
    return run_until([&] { return ready; });
  }

  ~NotificationServer() {
    if (owner) g_bus_unown_name(owner);
    if (registration) g_dbus_connection_unregister_object(session_bus(), registration);
    if (info) g_dbus_node_info_unref(info);
  }
};

TEST_F(Desktop, NotificationsCarryTitleAndBody) {
  NotificationServer server;
  ASSERT_TRUE(server.start());
  app().notify("ZEVA — Appel entrant", "Équipe projet\nOuvrez ZEVA pour rejoindre ou refuser.");
  app().notify("ZEVA", "2 nouvel(s) élément(s)");
  ASSERT_TRUE(run_until([&] { return server.shown.size() == 2; }));
  EXPECT_EQ(server.shown[0].summary, "ZEVA — Appel entrant");
  EXPECT_EQ(server.shown[0].body, "Équipe projet\nOuvrez ZEVA pour rejoindre ou refuser.");
  EXPECT_EQ(server.shown[1].summary, "ZEVA");
}

TEST_F(Desktop, ANotificationReplacesTheLastOfItsKindInsteadOfStacking) {
  NotificationServer server;
  ASSERT_TRUE(server.start());
  app().notify("ZEVA", "1 nouvel(s) élément(s)");
  ASSERT_TRUE(run_until([&] { return server.shown.size() == 1; }));
  // A flood of one kind, and one of another kind in the middle.
  for (int i = 2; i <= 50; ++i) {
    app().notify("ZEVA", std::to_string(i) + " nouvel(s) élément(s)");
    if (i == 25) app().notify("ZEVA — Appel entrant", "Bob");
  }
  ASSERT_TRUE(run_until([&] {
    return !server.shown.empty() && server.shown.back().body == "50 nouvel(s) élément(s)";
  }));
  run_for(std::chrono::milliseconds(300));
  // The first; the call; the latest of the flood (and the one sent before it
  // when the first's answer came back in between).
  ASSERT_GE(server.shown.size(), 3u);
  ASSERT_LE(server.shown.size(), 4u);
  EXPECT_EQ(server.shown[0].replaces, 0u);
  for (const auto& shown : server.shown) {
    SCOPED_TRACE(shown.body);
    const bool replacing = shown.summary == "ZEVA" && &shown != &server.shown[0];
    EXPECT_EQ(shown.replaces, replacing ? 1u : 0u);
  }
  EXPECT_EQ(server.shown.back().body, "50 nouvel(s) élément(s)");
}

TEST_F(Desktop, ChildProcessesGetAnArgumentVectorNotAShellLine) {
  const auto tricky = dir_.path() / "a; touch b";
  app().spawn_process({"touch", tricky.string()});
  ASSERT_TRUE(run_until([&] { return std::filesystem::exists(tricky); }));
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / "b"));
  app().spawn_process({"zeva-no-such-program-xyz"});  // dropped quietly
}

TEST_F(Desktop, TasksRunOnWorkersAndPostBackToTheGuiThread) {
  const auto gui = std::this_thread::get_id();
  std::optional<std::thread::id> worker;
  std::optional<std::thread::id> posted;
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

  GMenuModel* bar = gtk_application_get_menubar(app().application());
  ASSERT_NE(bar, nullptr);
  ASSERT_EQ(g_menu_model_get_n_items(bar), 2);
  GCharPtr title;
  {
    gchar* raw = nullptr;
    g_menu_model_get_item_attribute(bar, 1, G_MENU_ATTRIBUTE_LABEL, "s", &raw);
    title.reset(raw);
  }
  EXPECT_STREQ(title.get(), "Aller");

  GActionGroup* actions = G_ACTION_GROUP(app().application());
  g_action_group_activate_action(actions, "menu-1", nullptr);
  g_action_group_activate_action(actions, "menu-0", nullptr);
  EXPECT_EQ(events, (std::vector<std::string>{"page:home", "server-settings"}));

  GStrvPtr home(gtk_application_get_accels_for_action(app().application(), "app.menu-1"));
  ASSERT_NE(home.get()[0], nullptr);
  EXPECT_STREQ(home.get()[0], "<Primary><Shift>h");
  GStrvPtr settings(gtk_application_get_accels_for_action(app().application(), "app.menu-0"));
  ASSERT_NE(settings.get()[0], nullptr);
  EXPECT_STREQ(settings.get()[0], "<Primary>comma");
  EXPECT_TRUE(g_action_group_has_action(actions, "std-quit"));
  EXPECT_TRUE(g_action_group_has_action(actions, "std-about"));

  // A new menu replaces the old actions.
  app().set_menu({{"Aller", {MenuItem::action("page:agenda", "Agenda")}}},
                 [&](std::string_view id) { events.emplace_back(id); });
  EXPECT_FALSE(g_action_group_has_action(actions, "menu-1"));
  EXPECT_FALSE(g_action_group_has_action(actions, "std-quit"));
  g_action_group_activate_action(actions, "menu-0", nullptr);
  EXPECT_EQ(events, (std::vector<std::string>{"page:home", "server-settings", "page:agenda"}));
}

}  // namespace
}  // namespace webview::gtk::testing
