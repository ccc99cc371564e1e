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

TEST_F(Desktop, TheBadgeIsALauncherEntryUpdateSignal) {
  ASSERT_NE(session_bus(), nullptr);
  std::vector<std::string> updates;  // printed GVariant parameters
  auto record = +[](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                    GVariant* parameters, gpointer data) {
    GCharPtr text(g_variant_print(parameters, FALSE));
    static_cast<std::vector<std::string>*>(data)->push_back(text.get());
  };
  const guint subscription = g_dbus_connection_signal_subscribe(
      session_bus(), nullptr, "com.canonical.Unity.LauncherEntry", "Update", nullptr, nullptr,
      G_DBUS_SIGNAL_FLAGS_NONE, record, &updates, nullptr);
  app().set_badge(5);
  app().set_badge(std::nullopt);
  ASSERT_TRUE(run_until([&] { return updates.size() == 2; }));
  g_dbus_connection_signal_unsubscribe(session_bus(), subscription);
  EXPECT_EQ(updates[0],
            "('application://org.zeva.notara.desktop.desktop', {'count': <int64 5>, "
            "'count-visible': <true>})");
  EXPECT_EQ(updates[1],
            "('application://org.zeva.notara.desktop.desktop', {'count-visible': <false>})");
}

// A stand-in for the desktop's notification server.
struct NotificationServer {
  std::vector<std::pair<std::string, std::string>> shown;  // summary, body
  guint owner = 0;
  guint registration = 0;
  bool ready = false;
};

TEST_F(Desktop, NotificationsCarryTitleAndBody) {
  static const char* kInterface =
      "<node><interface name='org.freedesktop.Notifications'>"
      "<method name='Notify'><arg type='s' direction='in'/><arg type='u' direction='in'/>"
      "<arg type='s' direction='in'/><arg type='s' direction='in'/><arg type='s' direction='in'/>"
      "<arg type='as' direction='in'/><arg type='a{sv}' direction='in'/>"
      "<arg type='i' direction='in'/><arg type='u' direction='out'/></method>"
      "<method name='GetCapabilities'><arg type='as' direction='out'/></method>"
      "</interface></node>";
  GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kInterface, nullptr);
  ASSERT_NE(info, nullptr);
  NotificationServer server;
  static const GDBusInterfaceVTable vtable = {
      +[](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
          GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
        auto* server = static_cast<NotificationServer*>(data);
        if (g_strcmp0(method, "Notify") == 0) {
          const gchar* summary = nullptr;
          const gchar* body = nullptr;
          g_variant_get_child(parameters, 3, "&s", &summary);
          g_variant_get_child(parameters, 4, "&s", &body);
          server->shown.emplace_back(summary, body);
          g_dbus_method_invocation_return_value(
              invocation, g_variant_new("(u)", static_cast<guint>(server->shown.size())));
        } else {
          g_dbus_method_invocation_return_value(invocation, g_variant_new("(as)", nullptr));
        }
      },
      nullptr,
      nullptr,
      {}};
  server.registration =
      g_dbus_connection_register_object(session_bus(), "/org/freedesktop/Notifications",
                                        info->interfaces[0], &vtable, &server, nullptr, nullptr);
  server.owner = g_bus_own_name_on_connection(
      session_bus(), "org.freedesktop.Notifications", G_BUS_NAME_OWNER_FLAGS_NONE,
      +[](GDBusConnection*, const gchar*, gpointer data) {
        static_cast<NotificationServer*>(data)->ready = true;
      },
      nullptr, &server, nullptr);
  ASSERT_TRUE(run_until([&] { return server.ready; }));

  app().notify("ZEVA — Appel entrant", "Équipe projet\nOuvrez ZEVA pour rejoindre ou refuser.");
  app().notify("ZEVA", "2 nouvel(s) élément(s)");
  const bool shown = run_until([&] { return server.shown.size() == 2; });
  g_bus_unown_name(server.owner);
  g_dbus_connection_unregister_object(session_bus(), server.registration);
  g_dbus_node_info_unref(info);
  ASSERT_TRUE(shown);
  EXPECT_EQ(server.shown[0].first, "ZEVA — Appel entrant");
  EXPECT_EQ(server.shown[0].second, "Équipe projet\nOuvrez ZEVA pour rejoindre ou refuser.");
  EXPECT_EQ(server.shown[1].first, "ZEVA");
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
  EXPECT_EQ(events.back(), "page:agenda");
}

}  // namespace
}  // namespace webview::gtk::testing
