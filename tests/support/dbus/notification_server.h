// A desktop notification server (org.freedesktop.Notifications) on a
// connection of its own to the session bus: it records what this process asks
// it to show and announces the capabilities it is given. Only one can own the
// name on a bus: tests that use it share a CTest resource lock.
#pragma once

#include <gio/gio.h>

#include <string>
#include <vector>

namespace test_dbus {

class NotificationServer {
 public:
  struct Shown {
    std::string summary;
    std::string body;
    guint32 replaces = 0;  // the id it asked to replace; 0 for none
  };

  // Serving once the constructor returns, or not at all (see serving()).
  NotificationServer();
  ~NotificationServer();
  NotificationServer(const NotificationServer&) = delete;
  NotificationServer& operator=(const NotificationServer&) = delete;

  bool serving() const { return owned_ && registration_ != 0; }
  void set_capabilities(std::vector<std::string> capabilities) {
    capabilities_ = std::move(capabilities);
  }

  const std::vector<Shown>& notifications() const { return notifications_; }
  // Each notification as "summary|body", oldest first.
  std::vector<std::string> shown() const;
  // The id each notification asked to replace (0 for none).
  std::vector<guint32> replaced() const;
  // How many times a client asked for the capabilities: a sender asks before
  // each notification it sends.
  std::size_t capability_requests() const { return capability_requests_; }

 private:
  static void on_call(GDBusConnection*, const char*, const char*, const char*, const char* method,
                      GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self);

  GDBusConnection* connection_ = nullptr;
  std::string only_from_;  // this process's bus name
  guint registration_ = 0;
  bool owned_ = false;
  std::vector<std::string> capabilities_;
  std::vector<Shown> notifications_;
  std::size_t capability_requests_ = 0;
};

}  // namespace test_dbus
