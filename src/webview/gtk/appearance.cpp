/*
 * Keeps GTK's dark-theme setting and a high-contrast flag in line with the settings portal and the
 * GTK theme name. The constructor watches the portal's bus name. When an owner appears, it
 * subscribes to that owner's SettingChanged signals and reads both keys; when the owner vanishes,
 * both keys fall back to no preference. Each incoming value and each theme-name change only
 * records a pending change, and apply_soon applies them at most once per kInterval through a
 * single GLib timeout. apply writes the dark preference, saving GTK's own value so it can be
 * restored, and rechecks contrast, calling on_contrast only when the result changes.
 */
#include "webview/gtk/appearance.h"

namespace webview::gtk {
namespace {

constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kSettingsInterface = "org.freedesktop.portal.Settings";
constexpr const char* kNamespace = "org.freedesktop.appearance";

// ReadOne answers (v); the older Read answers (v) holding another v.
GVariant* unbox(GVariant* value) {
  // Takes the reference it is given and returns one owned reference to the innermost value that is
  // not a variant, or null for null.
  while (value && g_variant_is_of_type(value, G_VARIANT_TYPE_VARIANT)) {
    GVariant* inner = g_variant_get_variant(value);
    g_variant_unref(value);
    value = inner;
  }
  return value;
}

struct ReadCall {
  // Carries the target object, key and method through the async call's user data; the reply
  // callback takes ownership of it back.
  Appearance* self;
  std::string key;
  std::string method;
};

bool is_high_contrast_theme(std::string_view theme_name) {
  return theme_name.starts_with("HighContrast");
}

}  // namespace

Appearance::Appearance(GDBusConnection* bus, std::function<void(bool)> on_contrast)
    : bus_(retain(bus)),
      settings_(retain(gtk_settings_get_default())),
      on_contrast_(std::move(on_contrast)),
      cancellable_(adopt(g_cancellable_new())) {
  if (settings_) {
    g_signal_connect_swapped(
        settings_.get(), "notify::gtk-theme-name",
        G_CALLBACK(+[](gpointer self) { static_cast<Appearance*>(self)->theme_changed(); }), this);
  }
  // Computed from the theme alone at first, so with a HighContrast theme on_contrast already runs
  // here with true.
  update_contrast();
  // Without a bus, only changes of the theme name are followed.
  if (!bus_) return;
  // Started on demand where the desktop ships it as a D-Bus service.
  watch_ = g_bus_watch_name_on_connection(
      bus_.get(), kPortalName, G_BUS_NAME_WATCHER_FLAGS_AUTO_START,
      [](GDBusConnection*, const gchar*, const gchar* owner, gpointer self) {
        static_cast<Appearance*>(self)->portal_appeared(owner);
      },
      [](GDBusConnection*, const gchar*, gpointer self) {
        static_cast<Appearance*>(self)->portal_vanished();
      },
      this, nullptr);
}

Appearance::~Appearance() {
  // GTK's own choice back: the settings outlive this object.
  if (settings_ && gtk_prefers_dark_) {
    g_object_set(settings_.get(), "gtk-application-prefer-dark-theme",
                 *gtk_prefers_dark_ ? TRUE : FALSE, nullptr);
  }
  // A pending timeout holds this as its data, so it is removed first.
  if (apply_source_) g_source_remove(apply_source_);
  // Outstanding reads then finish with CANCELLED, and their callback returns before it touches
  // self.
  g_cancellable_cancel(cancellable_.get());
  if (watch_) g_bus_unwatch_name(watch_);
  if (subscription_) g_dbus_connection_signal_unsubscribe(bus_.get(), subscription_);
  // Disconnects the theme-name handler, which was connected with this as its data.
  if (settings_) g_signal_handlers_disconnect_by_data(settings_.get(), this);
}

void Appearance::portal_appeared(const char* owner) {
  // A new owner replaces the old subscription, so signals are never received twice.
  if (subscription_) g_dbus_connection_signal_unsubscribe(bus_.get(), subscription_);
  // Subscribed on the owner's unique name: no other peer of the bus can
  // speak for the portal.
  subscription_ = g_dbus_connection_signal_subscribe(
      bus_.get(), owner, kSettingsInterface, "SettingChanged", kPortalPath, kNamespace,
      G_DBUS_SIGNAL_FLAGS_NONE,
      [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
         GVariant* parameters, gpointer self) {
        // Other shapes are skipped, because g_variant_get needs the format to match.
        if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ssv)"))) return;
        const gchar* key = nullptr;
        GVariant* value = nullptr;
        // The namespace is not read, because the subscription already filters on it as arg0.
        g_variant_get(parameters, "(&s&sv)", nullptr, &key, &value);
        static_cast<Appearance*>(self)->setting(key, unbox(value));
        if (value) g_variant_unref(value);
      },
      this, nullptr);
  // Reads the current values, since the signal only reports later changes.
  read("color-scheme", "ReadOne");
  read("contrast", "ReadOne");
}

void Appearance::portal_vanished() {
  if (subscription_) g_dbus_connection_signal_unsubscribe(bus_.get(), subscription_);
  subscription_ = 0;
  // With no preference for either key, GTK's saved dark value is restored and the portal's part of
  // contrast clears.
  setting("color-scheme", nullptr);
  setting("contrast", nullptr);
}

void Appearance::read(const char* key, const char* method) {
  // Heap-allocated because the call outlives this frame; release hands ownership to the callback's
  // unique_ptr.
  auto call = std::make_unique<ReadCall>(ReadCall{this, key, method});
  g_dbus_connection_call(
      bus_.get(), kPortalName, kPortalPath, kSettingsInterface, method,
      g_variant_new("(ss)", kNamespace, key), G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, -1,
      cancellable_.get(),
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<ReadCall> call(static_cast<ReadCall*>(data));
        GError* raw_error = nullptr;
        GVariant* reply =
            g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &raw_error);
        GErrorPtr error(raw_error);
        if (!reply) {
          // Cancellation happens only in the destructor, so self must not be touched here.
          if (g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED)) return;
          // Portals older than ReadOne have Read only.
          if (call->method == "ReadOne" &&
              g_error_matches(error.get(), G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD)) {
            // Retries once with Read; if Read fails too, it ends below, because only ReadOne falls
            // back.
            call->self->read(call->key.c_str(), "Read");
          }
          // An unknown key, or a portal that cannot answer: no preference.
          return;
        }
        GVariant* value = nullptr;
        // (v) yields the reply's content; Read adds one more box, which unbox removes, so both
        // methods end with the same uint32.
        g_variant_get(reply, "(v)", &value);
        g_variant_unref(reply);
        value = unbox(value);
        call->self->setting(call->key, value);
        if (value) g_variant_unref(value);
      },
      call.release());
}

// Anything other than a uint32, null included, becomes no preference; keys other than these two
// are dropped without scheduling anything.
void Appearance::setting(std::string_view key, GVariant* value) {
  std::optional<std::uint32_t> number;
  if (value && g_variant_is_of_type(value, G_VARIANT_TYPE_UINT32))
    number = g_variant_get_uint32(value);
  if (key == "color-scheme") {
    // Only the last value per key survives until apply, and a pending entry that holds none still
    // makes apply handle that key.
    pending_color_scheme_ = number;
  } else if (key == "contrast") {
    pending_contrast_ = number;
  } else {
    return;
  }
  apply_soon();
}

void Appearance::theme_changed() {
  pending_theme_ = true;
  apply_soon();
}

void Appearance::apply_soon() {
  // A timeout that is already pending will apply the latest values, so no second one is added.
  if (apply_source_) return;
  const auto now = std::chrono::steady_clock::now();
  // Waits out the rest of kInterval since the last apply: applied 50 ms ago gives a 150 ms
  // timeout, and 250 ms ago gives a negative wait and applies now. The very first change applies
  // at once.
  const auto wait = last_applied_ ? kInterval - (now - *last_applied_)
                                  : std::chrono::steady_clock::duration::zero();
  if (wait <= std::chrono::steady_clock::duration::zero()) {
    apply();
    return;
  }
  apply_source_ = g_timeout_add(
      static_cast<guint>(std::chrono::ceil<std::chrono::milliseconds>(wait).count()),
      [](gpointer self) -> gboolean {
        auto* appearance = static_cast<Appearance*>(self);
        // Cleared before apply so that the next change can schedule a new timeout; G_SOURCE_REMOVE
        // ends this one.
        appearance->apply_source_ = 0;
        appearance->apply();
        return G_SOURCE_REMOVE;
      },
      this);
}

void Appearance::apply() {
  last_applied_ = std::chrono::steady_clock::now();
  if (pending_color_scheme_) {
    apply_color_scheme(*pending_color_scheme_);
    pending_color_scheme_.reset();
  }
  // A theme change alone also reruns the contrast check.
  const bool contrast = pending_contrast_ || pending_theme_;
  if (pending_contrast_) {
    // Only the value 1 means high; any other number, or none, clears the portal's part.
    portal_contrast_ = *pending_contrast_ == 1u;
    pending_contrast_.reset();
  }
  pending_theme_ = false;
  if (contrast) update_contrast();
}

void Appearance::apply_color_scheme(std::optional<std::uint32_t> value) {
  if (!settings_) return;
  gboolean current = FALSE;
  g_object_get(settings_.get(), "gtk-application-prefer-dark-theme", &current, nullptr);
  std::optional<bool> dark;
  // Only prefer_dark and prefer_light set a wish; no_preference, other numbers and none leave dark
  // empty.
  if (value == static_cast<std::uint32_t>(ColorScheme::prefer_dark)) dark = true;
  if (value == static_cast<std::uint32_t>(ColorScheme::prefer_light)) dark = false;
  if (dark) {
    // The first override saves GTK's current value, and later overrides keep that first saved
    // value.
    if (!gtk_prefers_dark_) gtk_prefers_dark_ = current != FALSE;
  } else if (gtk_prefers_dark_) {
    dark = *gtk_prefers_dark_;
    gtk_prefers_dark_.reset();
  } else {
    return;  // never replaced: GTK's own choice stands
  }
  // Written only when the value actually differs from the current one.
  if ((current != FALSE) != *dark)
    g_object_set(settings_.get(), "gtk-application-prefer-dark-theme", *dark ? TRUE : FALSE,
                 nullptr);
}

void Appearance::update_contrast() {
  bool theme = false;
  if (settings_) {
    gchar* name = nullptr;
    g_object_get(settings_.get(), "gtk-theme-name", &name, nullptr);
    GCharPtr owned(name);
    theme = name && is_high_contrast_theme(name);
  }
  // High when either the portal asks for it or the theme is a HighContrast one; with the portal
  // off and a theme named HighContrastInverse, the result is still true.
  const bool high = portal_contrast_ || theme;
  // on_contrast runs only on a real change.
  if (high == high_contrast_) return;
  high_contrast_ = high;
  if (on_contrast_) on_contrast_(high);
}

}  // namespace webview::gtk
