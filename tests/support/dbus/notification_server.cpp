/*
 * Runs a notification server on the session bus that answers every caller but records only calls
 * from this process. The constructor opens a private connection, registers the object from the
 * interface description and asks for the well-known name, keeping ownership in owned_. on_call
 * then serves each method call in the main context of the thread that built the server, appending
 * to notifications_ and counting capability requests. The destructor undoes these steps in reverse
 * order: unregister the object, release the name, then close the connection.
 */
#include "notification_server.h"

#include <string_view>

#include "session.h"

namespace test_dbus {

namespace {

constexpr const char* kInterface = R"xml(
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

}  // namespace

NotificationServer::NotificationServer()
    : connection_(new_session_connection()), only_from_(shared_session_name()) {
  // Without a bus, nothing is registered and owned_ stays false, so serving() reports false.
  if (!connection_) return;
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kInterface, nullptr);
  // Static because GDBus keeps the vtable pointer for as long as the object stays registered,
  // which can outlast this constructor's frame.
  static const GDBusInterfaceVTable vtable{&NotificationServer::on_call, nullptr, nullptr, {}};
  registration_ =
      g_dbus_connection_register_object(connection_, "/org/freedesktop/Notifications",
                                        node->interfaces[0], &vtable, this, nullptr, nullptr);
  // The registration holds its own reference to the interface info, so the parsed node can be
  // dropped here.
  g_dbus_node_info_unref(node);
  GVariant* reply = g_dbus_connection_call_sync(
      connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
      "RequestName", g_variant_new("(su)", "org.freedesktop.Notifications", 4u /* do not queue */),
      G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
  // A failed or timed-out call leaves owned_ false. So does another owner holding the name,
  // because the flag refuses the queue and the result is then not 1.
  if (reply) {
    guint32 result = 0;
    g_variant_get(reply, "(u)", &result);
    owned_ = result == 1;  // primary owner
    g_variant_unref(reply);
  }
}

NotificationServer::~NotificationServer() {
  if (!connection_) return;
  // Unregistered before the connection closes so that no call reaches on_call for an object being
  // destroyed.
  if (registration_) g_dbus_connection_unregister_object(connection_, registration_);
  // Released before the next server asks for it: the bus would notice the
  // closed connection only later.
  if (owned_) {
    GVariant* reply = g_dbus_connection_call_sync(
        connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "ReleaseName", g_variant_new("(s)", "org.freedesktop.Notifications"), nullptr,
        G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    if (reply) g_variant_unref(reply);
  }
  // Closing is synchronous so that the bus drops this connection before the destructor returns.
  g_dbus_connection_close_sync(connection_, nullptr, nullptr);
  g_object_unref(connection_);
}

std::vector<std::string> NotificationServer::shown() const {
  std::vector<std::string> texts;
  for (const Shown& shown : notifications_) texts.push_back(shown.summary + "|" + shown.body);
  return texts;
}

std::vector<guint32> NotificationServer::replaced() const {
  std::vector<guint32> ids;
  for (const Shown& shown : notifications_) ids.push_back(shown.replaces);
  return ids;
}

void NotificationServer::on_call(GDBusConnection*, const char* sender, const char*, const char*,
                                 const char* method, GVariant* parameters,
                                 GDBusMethodInvocation* invocation, gpointer self) {
  // self is the user data given at registration, which is this server.
  auto& server = *static_cast<NotificationServer*>(self);
  const std::string_view name(method);
  // Programs of tests running beside this one use the same bus: they are
  // answered, but only this process's calls are recorded.
  if (sender == nullptr || sender != server.only_from_) {
    // Outsiders always get id 1, an empty capability list and a void reply for CloseNotification,
    // and none of this touches the server's state.
    if (name == "Notify")
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", 1u));
    else if (name == "GetCapabilities")
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(as)", nullptr));
    else if (name == "GetServerInformation")
      g_dbus_method_invocation_return_value(invocation,
                                            g_variant_new("(ssss)", "test", "zeva", "1", "1.2"));
    else
      g_dbus_method_invocation_return_value(invocation, nullptr);
    return;
  }
  if (name == "Notify") {
    const char* summary = nullptr;
    const char* body = nullptr;
    guint32 replaces = 0;
    // Children are indexed by the Notify signature: 1 is the replaces id, 3 the summary and 4 the
    // body.
    g_variant_get_child(parameters, 1, "u", &replaces);
    g_variant_get_child(parameters, 3, "&s", &summary);
    g_variant_get_child(parameters, 4, "&s", &body);
    // The strings are borrowed from parameters ("&s"), so they are copied into the record before
    // the reply releases the message.
    server.notifications_.push_back({summary, body, replaces});
    // A replaced notification keeps its id, as servers do.
    const guint32 id = replaces ? replaces : static_cast<guint32>(server.notifications_.size());
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", id));
  } else if (name == "GetCapabilities") {
    ++server.capability_requests_;
    std::vector<const char*> names;
    for (const std::string& capability : server.capabilities_) names.push_back(capability.c_str());
    // The "^as" format takes a null-terminated array of C strings. The pointers stay valid because
    // capabilities_ is not changed during this call.
    names.push_back(nullptr);
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(^as)", names.data()));
  } else if (name == "GetServerInformation") {
    g_dbus_method_invocation_return_value(invocation,
                                          g_variant_new("(ssss)", "test", "zeva", "1", "1.2"));
  } else {
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }
}

}  // namespace test_dbus
