// The launcher badge as the desktop sees it: the Unity LauncherEntry Update
// signals of this process, heard on a connection of the listener's own.
#pragma once

#include <gio/gio.h>

#include <string>
#include <vector>

namespace test_dbus {

class BadgeListener {
 public:
  // Subscribed once the constructor returns: the bus has the match rule
  // before any later emission.
  BadgeListener();
  ~BadgeListener();
  BadgeListener(const BadgeListener&) = delete;
  BadgeListener& operator=(const BadgeListener&) = delete;

  bool listening() const { return connection_ != nullptr; }
  // "3" for a count of 3 shown, "-" for no badge, one entry per signal.
  const std::vector<std::string>& updates() const { return updates_; }
  // The latest update; empty before the first.
  std::string last() const { return updates_.empty() ? std::string() : updates_.back(); }
  // Each signal's parameters as GLib prints them, one entry per signal.
  const std::vector<std::string>& printed() const { return printed_; }

 private:
  static void on_update(GDBusConnection*, const char*, const char*, const char*, const char*,
                        GVariant* parameters, gpointer self);

  GDBusConnection* connection_ = nullptr;
  guint subscription_ = 0;
  std::vector<std::string> updates_;
  std::vector<std::string> printed_;
};

}  // namespace test_dbus
