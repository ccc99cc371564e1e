/*
 * Serves the Settings interface on a dedicated bus connection. The constructor connects, registers
 * the object at the portal path, and then asks for the portal's well-known name. Ownership arrives
 * later through name_acquired on the main context, which is why owned() exists. Read and ReadOne
 * calls reach call(), which answers from values_. set updates values_ and emits SettingChanged,
 * and flush pushes queued signals onto the bus. The destructor releases the name, the object and
 * the connection in that order, and skips any that were never obtained.
 */
#include "settings_portal.h"

#include <gtest/gtest.h>

namespace webview::gtk::testing {
namespace {

constexpr const char* kName = "org.freedesktop.portal.Desktop";
constexpr const char* kPath = "/org/freedesktop/portal/desktop";
constexpr const char* kNamespace = "org.freedesktop.appearance";

constexpr const char* kInterface = R"XML(
<node>
  <interface name="org.freedesktop.portal.Settings">
    <method name="Read">
      <arg type="s" name="namespace" direction="in"/>
      <arg type="s" name="key" direction="in"/>
      <arg type="v" name="value" direction="out"/>
    </method>
    <method name="ReadOne">
      <arg type="s" name="namespace" direction="in"/>
      <arg type="s" name="key" direction="in"/>
      <arg type="v" name="value" direction="out"/>
    </method>
    <signal name="SettingChanged">
      <arg type="s" name="namespace"/>
      <arg type="s" name="key"/>
      <arg type="v" name="value"/>
    </signal>
    <property name="version" type="u" access="read"/>
  </interface>
</node>)XML";

}  // namespace

// On any failure this records a test failure and returns early, leaving the later members zero,
// which the destructor tolerates.
SettingsPortal::SettingsPortal(std::map<std::string, std::uint32_t> values,
                               const std::string& bus_address)
    : values_(std::move(values)) {
  GError* raw_error = nullptr;
  // An empty address asks GIO for the session bus address; otherwise the given address is copied.
  GCharPtr address(bus_address.empty()
                       ? g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &raw_error)
                       : g_strdup(bus_address.c_str()));
  GErrorPtr address_error(raw_error);
  if (!address) {
    ADD_FAILURE() << "no session bus";
    return;
  }
  // This is a separate connection, not the process's shared one, so the name and object belong to
  // it alone and closing it leaves other connections alone. The flags make it authenticate and
  // register with the bus, which is needed to own a name.
  bus_ = adopt(g_dbus_connection_new_for_address_sync(
      address.get(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &raw_error));
  GErrorPtr bus_error(raw_error);
  if (!bus_) {
    ADD_FAILURE() << "no connection: " << bus_error->message;
    return;
  }
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kInterface, nullptr);
  // GIO keeps using this vtable while the object stays registered, so it is static. Every method
  // call goes to call() with this as user data. The property getter answers 2 for any property
  // asked; the interface declares only version.
  static const GDBusInterfaceVTable vtable{
      [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
         GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self) {
        static_cast<SettingsPortal*>(self)->call(method, parameters, invocation);
      },
      [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GError**,
         gpointer) -> GVariant* { return g_variant_new_uint32(2); },
      nullptr,
      {}};
  // The registration keeps its own reference to the interface info, so the parsed node can be
  // released right after.
  object_ = g_dbus_connection_register_object(bus_.get(), kPath, node->interfaces[0], &vtable, this,
                                              nullptr, nullptr);
  g_dbus_node_info_unref(node);
  // Acquiring the name is asynchronous, and the callback flips owned_ once the bus grants the
  // name.
  name_ = g_bus_own_name_on_connection(
      bus_.get(), kName, G_BUS_NAME_OWNER_FLAGS_NONE,
      [](GDBusConnection*, const gchar*, gpointer self) {
        static_cast<SettingsPortal*>(self)->name_acquired();
      },
      nullptr, this, nullptr);
}

SettingsPortal::~SettingsPortal() {
  if (name_) g_bus_unown_name(name_);
  if (object_) g_dbus_connection_unregister_object(bus_.get(), object_);
  if (bus_) g_dbus_connection_close_sync(bus_.get(), nullptr, nullptr);
}

void SettingsPortal::call(const gchar* method, GVariant* parameters,
                          GDBusMethodInvocation* invocation) {
  // Every call is counted, including those answered with NotFound.
  ++reads_;
  const gchar* space = nullptr;
  const gchar* key = nullptr;
  // The &s format borrows the strings from parameters without copying them.
  g_variant_get(parameters, "(&s&s)", &space, &key);
  const auto found = values_.find(key);
  // A namespace other than appearance, or a key absent from values_, gets the portal's NotFound
  // error.
  if (std::string_view(space) != kNamespace || found == values_.end()) {
    g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.portal.Error.NotFound",
                                               "Requested setting not found");
    return;
  }
  GVariant* value = g_variant_new_uint32(found->second);
  // Read wraps the value once more, as the portal has always done.
  if (std::string_view(method) == "Read") value = g_variant_new_variant(value);
  g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", value));
}

// The value is stored before the signal goes out, so a client that reads back on SettingChanged
// sees the new value.
void SettingsPortal::set(const std::string& key, std::uint32_t value) {
  values_[key] = value;
  announce(key, value);
}

void SettingsPortal::flush() {
  g_dbus_connection_flush_sync(bus_.get(), nullptr, nullptr);
}

// A null destination broadcasts the signal. values_ is left untouched, so a later Read still
// returns the old value.
void SettingsPortal::announce(const std::string& key, std::uint32_t value) {
  g_dbus_connection_emit_signal(
      bus_.get(), nullptr, kPath, "org.freedesktop.portal.Settings", "SettingChanged",
      g_variant_new("(ssv)", kNamespace, key.c_str(), g_variant_new_uint32(value)), nullptr);
}

}  // namespace webview::gtk::testing
