// A stand-in for the desktop's session manager (org.gnome.SessionManager,
// as GNOME, MATE and Cinnamon have it) on the test's own bus: programs
// register with it and hold the end of the session back with Inhibit; the
// test ends the session with the signals the real one sends, which every
// registered client hears.
#pragma once

#include <gio/gio.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace app_e2e {

// Serves the session manager's D-Bus interfaces on a given bus from a thread of its own with a
// private GLib main context, records every method call it receives, and emits QueryEndSession and
// EndSession when the test asks. The constructor blocks until the serving thread reports that both
// objects are registered and the well-known name is owned; if not, it throws. The GLib thread
// appends calls under a mutex, and the test thread reads them as copies that count and client
// scan. The destructor stops the loop and joins the thread.
class SessionManager {
 public:
  struct Call {
    std::string sender;  // unique name on the bus
    std::string method;
    std::string arguments;  // GVariant text
  };

  explicit SessionManager(const std::string& bus_address) {
    // bus_address is copied into the lambda, so the thread does not depend on the caller's string.
    thread_ = std::thread([this, bus_address] { serve(bus_address); });
    bool ready = false;
    {
      std::unique_lock lock(mutex_);
      // serve sets exactly one of the two flags under mutex_ before notify_all, so the wakeup
      // cannot be missed even if it comes before this wait starts.
      changed_.wait(lock, [&] { return ready_ || failed_; });
      ready = ready_;
    }
    if (!ready) {
      thread_.join();
      throw std::runtime_error("no session manager on the bus");
    }
  }
  ~SessionManager() {
    // loop_ is assigned in serve before ready_ is signalled, so it is set here. The destructor
    // only runs after a successful constructor, so the loop is running; quitting it makes serve
    // close the connection and return.
    g_main_loop_quit(loop_);
    thread_.join();
  }
  SessionManager(const SessionManager&) = delete;
  SessionManager& operator=(const SessionManager&) = delete;

  std::vector<Call> calls() {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  // Calls of `method` from `sender` (any when empty).
  int count(const std::string& method, const std::string& sender = "") {
    int found = 0;
    // calls() returns a copy taken under the lock, so counting does not hold the lock while the
    // GLib thread records new calls. Each comparison adds 0 or 1.
    for (const Call& call : calls())
      found += call.method == method && (sender.empty() || call.sender == sender);
    return found;
  }
  // Who registered as the application `id`; empty until it did.
  std::string client(const std::string& id) {
    // Matches the first argument as g_variant_print renders it, for example text beginning
    // "('org.zeva.notara.desktop'". The first registration that matches wins.
    for (const Call& call : calls())
      if (call.method == "RegisterClient" && call.arguments.starts_with("('" + id + "'"))
        return call.sender;
    return "";
  }

  // The session is about to end (the user chose to log out), then it ends.
  void query_end() { emit("QueryEndSession"); }
  void end() { emit("EndSession"); }

 private:
  static constexpr const char* kClientPath = "/org/gnome/SessionManager/Client1";

  void emit(const char* signal) {
    // A null destination sends the signal to every listener on the bus, with 0 as its single
    // argument. The flush ensures the message has been written before the test goes on.
    g_dbus_connection_emit_signal(connection_, nullptr, kClientPath,
                                  "org.gnome.SessionManager.ClientPrivate", signal,
                                  g_variant_new("(u)", 0u), nullptr);
    g_dbus_connection_flush_sync(connection_, nullptr, nullptr);
  }

  static void on_call(GDBusConnection*, const gchar* sender, const gchar*, const gchar*,
                      const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation,
                      gpointer self) {
    auto* manager = static_cast<SessionManager*>(self);
    // The parameters are kept as text so the test can search them, and the GLib string is freed
    // once copied.
    gchar* text = g_variant_print(parameters, FALSE);
    {
      std::lock_guard lock(manager->mutex_);
      manager->calls_.push_back({sender ? sender : "", method, text});
    }
    g_free(text);
    const std::string name(method);
    // Every RegisterClient gets the same client path, which is where emit sends the signals.
    // Inhibit returns cookies 1, 2, 3 and so on, and IsInhibited always answers false. Any other
    // method, such as Uninhibit or EndSessionResponse, gets an empty reply.
    if (name == "RegisterClient")
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", kClientPath));
    else if (name == "Inhibit")
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", ++manager->cookie_));
    else if (name == "IsInhibited")
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", FALSE));
    else
      g_dbus_method_invocation_return_value(invocation, nullptr);
  }

  void serve(const std::string& address) {
    GMainContext* context = g_main_context_new();
    // Making the new context the thread default ties the connection's and the registered objects'
    // callbacks to this thread's loop, away from any other main context.
    g_main_context_push_thread_default(context);
    loop_ = g_main_loop_new(context, FALSE);
    connection_ = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(
        "<node>"
        "<interface name='org.gnome.SessionManager'>"
        " <method name='RegisterClient'><arg type='s' direction='in'/>"
        "  <arg type='s' direction='in'/><arg type='o' direction='out'/></method>"
        " <method name='UnregisterClient'><arg type='o' direction='in'/></method>"
        " <method name='Inhibit'><arg type='s' direction='in'/><arg type='u' direction='in'/>"
        "  <arg type='s' direction='in'/><arg type='u' direction='in'/>"
        "  <arg type='u' direction='out'/></method>"
        " <method name='Uninhibit'><arg type='u' direction='in'/></method>"
        " <method name='IsInhibited'><arg type='u' direction='in'/>"
        "  <arg type='b' direction='out'/></method>"
        "</interface>"
        "<interface name='org.gnome.SessionManager.ClientPrivate'>"
        " <method name='EndSessionResponse'><arg type='b' direction='in'/>"
        "  <arg type='s' direction='in'/></method>"
        " <signal name='QueryEndSession'><arg type='u'/></signal>"
        " <signal name='EndSession'><arg type='u'/></signal>"
        "</interface></node>",
        nullptr);
    bool served = false;
    if (connection_ && info) {
      // Only method calls are handled. The table is static because it must stay valid for as long
      // as the objects remain registered.
      static const GDBusInterfaceVTable vtable{on_call, nullptr, nullptr, {}};
      served =
          g_dbus_connection_register_object(connection_, "/org/gnome/SessionManager",
                                            info->interfaces[0], &vtable, this, nullptr, nullptr) &&
          g_dbus_connection_register_object(connection_, kClientPath, info->interfaces[1], &vtable,
                                            this, nullptr, nullptr);
      GVariant* reply = g_dbus_connection_call_sync(
          connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
          "RequestName", g_variant_new("(su)", "org.gnome.SessionManager", 4u),
          G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, nullptr);
      guint32 owned = 0;
      if (reply) {
        g_variant_get(reply, "(u)", &owned);
        g_variant_unref(reply);
      }
      served = served && owned == 1;  // DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER
    }
    {
      std::lock_guard lock(mutex_);
      (served ? ready_ : failed_) = true;
    }
    changed_.notify_all();
    // On failure the loop never runs; the thread cleans up and ends, and the constructor joins it
    // and throws.
    if (served) g_main_loop_run(loop_);
    if (info) g_dbus_node_info_unref(info);
    if (connection_) {
      g_dbus_connection_close_sync(connection_, nullptr, nullptr);
      g_object_unref(connection_);
    }
    g_main_loop_unref(loop_);
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
  }

  std::thread thread_;
  GMainLoop* loop_ = nullptr;
  GDBusConnection* connection_ = nullptr;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool ready_ = false;
  bool failed_ = false;
  std::vector<Call> calls_;
  // Touched only on the GLib thread inside on_call, so it needs no lock.
  guint32 cookie_ = 0;
};

}  // namespace app_e2e
