// The title observer in the real engine: page titles become window titles
// and the launcher badge (the Unity LauncherEntry Update signal on D-Bus).
#include <gio/gio.h>
#include <gtk/gtk.h>

#include "fixture.h"

using webview::gtk::testing::native_window;

namespace platform_e2e {
namespace {

// Listens to the badge signal on a connection of its own to the session bus.
class BadgeListener {
 public:
  BadgeListener() {
    GError* error = nullptr;
    char* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!address) {
      g_clear_error(&error);
      return;
    }
    connection_ = g_dbus_connection_new_for_address_sync(
        address,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    g_free(address);
    g_clear_error(&error);
    if (!connection_) return;
    // Only the signals of this process's application: tests running beside
    // this one on the shared bus send theirs for the same application.
    GDBusConnection* own = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    const std::string sender = own ? g_dbus_connection_get_unique_name(own) : "";
    if (own) g_object_unref(own);
    subscription_ = g_dbus_connection_signal_subscribe(
        connection_, sender.empty() ? nullptr : sender.c_str(), "com.canonical.Unity.LauncherEntry",
        "Update", nullptr, nullptr, G_DBUS_SIGNAL_FLAGS_NONE, &BadgeListener::on_update, this,
        nullptr);
    // A round trip after the match rule: the bus has it before any emission.
    GVariant* reply = g_dbus_connection_call_sync(
        connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "GetId", nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    if (reply) g_variant_unref(reply);
  }
  ~BadgeListener() {
    if (connection_) {
      g_dbus_connection_signal_unsubscribe(connection_, subscription_);
      g_object_unref(connection_);
    }
  }
  BadgeListener(const BadgeListener&) = delete;
  BadgeListener& operator=(const BadgeListener&) = delete;

  bool listening() const { return connection_ != nullptr; }
  // "3" for a count of 3 shown, "-" for no badge, one entry per signal.
  const std::vector<std::string>& updates() const { return updates_; }
  // The latest update; empty before the first.
  std::string last() const { return updates_.empty() ? std::string() : updates_.back(); }

 private:
  static void on_update(GDBusConnection*, const char*, const char*, const char*, const char*,
                        GVariant* parameters, gpointer self) {
    const char* uri = nullptr;
    GVariant* properties = nullptr;
    g_variant_get(parameters, "(&s@a{sv})", &uri, &properties);
    gboolean visible = FALSE;
    gint64 count = 0;
    g_variant_lookup(properties, "count-visible", "b", &visible);
    g_variant_lookup(properties, "count", "x", &count);
    g_variant_unref(properties);
    static_cast<BadgeListener*>(self)->updates_.push_back(visible ? std::to_string(count) : "-");
  }

  GDBusConnection* connection_ = nullptr;
  guint subscription_ = 0;
  std::vector<std::string> updates_;
};

// A desktop notification server on the session bus, recording what it is
// asked to show as "title|body"; it announces the capabilities it is given.
class NotificationServer {
 public:
  NotificationServer() {
    GError* error = nullptr;
    char* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    g_clear_error(&error);
    if (!address) return;
    connection_ = g_dbus_connection_new_for_address_sync(
        address,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    g_free(address);
    g_clear_error(&error);
    if (!connection_) return;
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kInterface, nullptr);
    static const GDBusInterfaceVTable vtable{&NotificationServer::on_call, nullptr, nullptr, {}};
    registration_ =
        g_dbus_connection_register_object(connection_, "/org/freedesktop/Notifications",
                                          node->interfaces[0], &vtable, this, nullptr, nullptr);
    g_dbus_node_info_unref(node);
    GVariant* reply = g_dbus_connection_call_sync(
        connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "RequestName",
        g_variant_new("(su)", "org.freedesktop.Notifications", 4u /* do not queue */),
        G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    if (reply) {
      guint32 result = 0;
      g_variant_get(reply, "(u)", &result);
      owned_ = result == 1;  // primary owner
      g_variant_unref(reply);
    }
  }
  ~NotificationServer() {
    if (!connection_) return;
    if (registration_) g_dbus_connection_unregister_object(connection_, registration_);
    g_object_unref(connection_);
  }
  NotificationServer(const NotificationServer&) = delete;
  NotificationServer& operator=(const NotificationServer&) = delete;

  bool serving() const { return owned_ && registration_ != 0; }
  void set_capabilities(std::vector<std::string> capabilities) {
    capabilities_ = std::move(capabilities);
  }
  const std::vector<std::string>& shown() const { return shown_; }
  // The id each notification asked to replace (0 for none).
  const std::vector<guint32>& replaced() const { return replaced_; }

 private:
  static constexpr const char* kInterface = R"xml(
<node>
  <interface name="org.freedesktop.Notifications">
    <method name="Notify">
      <arg direction="in" type="s"/><arg direction="in" type="u"/>
      <arg direction="in" type="s"/><arg direction="in" type="s"/>
      <arg direction="in" type="s"/><arg direction="in" type="as"/>
      <arg direction="in" type="a{sv}"/><arg direction="in" type="i"/>
      <arg direction="out" type="u"/>
    </method>
    <method name="CloseNotification"><arg direction="in" type="u"/></method>
    <method name="GetCapabilities"><arg direction="out" type="as"/></method>
    <method name="GetServerInformation">
      <arg direction="out" type="s"/><arg direction="out" type="s"/>
      <arg direction="out" type="s"/><arg direction="out" type="s"/>
    </method>
  </interface>
</node>)xml";

  static void on_call(GDBusConnection*, const char*, const char*, const char*, const char* method,
                      GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self) {
    auto& server = *static_cast<NotificationServer*>(self);
    const std::string_view name(method);
    if (name == "Notify") {
      const char* title = nullptr;
      const char* body = nullptr;
      guint32 replaces = 0;
      g_variant_get_child(parameters, 1, "u", &replaces);
      g_variant_get_child(parameters, 3, "&s", &title);
      g_variant_get_child(parameters, 4, "&s", &body);
      server.shown_.push_back(std::string(title) + "|" + body);
      server.replaced_.push_back(replaces);
      // A replaced notification keeps its id, as servers do.
      const guint32 id = replaces ? replaces : static_cast<guint32>(server.shown_.size());
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", id));
    } else if (name == "GetCapabilities") {
      std::vector<const char*> names;
      for (const std::string& capability : server.capabilities_)
        names.push_back(capability.c_str());
      names.push_back(nullptr);
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(^as)", names.data()));
    } else if (name == "GetServerInformation") {
      g_dbus_method_invocation_return_value(invocation,
                                            g_variant_new("(ssss)", "test", "zeva", "1", "1.2"));
    } else {
      g_dbus_method_invocation_return_value(invocation, nullptr);
    }
  }

  std::vector<std::string> capabilities_;
  GDBusConnection* connection_ = nullptr;
  guint registration_ = 0;
  bool owned_ = false;
  std::vector<std::string> shown_;
  std::vector<guint32> replaced_;
};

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
  run_for(200ms);
  EXPECT_EQ(notifications.shown(), expected_notifications);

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
  run_for(600ms);
  EXPECT_EQ(badge.last(), "3");
  EXPECT_EQ(main->title(), "(3) Agenda — ZEVA Notara");
  // At most four a second, and the last one.
  EXPECT_LE(badge.updates().size(), static_cast<std::size_t>(4 * flood.count()) + 6)
      << flood.count() << " s";

  // Every rise was announced in the same notification, replaced each time.
  ASSERT_FALSE(notifications.shown().empty());
  EXPECT_EQ(notifications.replaced().front(), 0u);
  for (std::size_t i = 1; i < notifications.replaced().size(); ++i) {
    EXPECT_EQ(notifications.replaced()[i], 1u) << notifications.shown()[i];
  }
  gtk_widget_destroy(elsewhere);
}

}  // namespace
}  // namespace platform_e2e
