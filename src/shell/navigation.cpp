#include "shell/navigation.h"

#include <array>
#include <string>

#include "config/config.h"
#include "shell/platform.h"
#include "text/control.h"

namespace shell {

namespace {

constexpr std::array<std::string_view, 15> kPlatformPrefixes{
    "/notara/",        "/bureau/", "/cloud/",          "/collaboration/cloud/",
    "/partage/cloud/", "/agenda/", "/sceaux/",         "/v/",
    "/login/",         "/logout/", "/session-locked/", "/invitation/accept/",
    "/inscription/",   "/static/", "/media/",
};

constexpr std::array<std::string_view, 4> kExternalSchemes{"tel", "http", "https", "mailto"};

// Microphone privacy panes that pages link to. Neither exists on this system
// and xdg-open cannot open them, so both are dropped here.
constexpr std::string_view kWindowsMicrophone = "ms-settings:privacy-microphone";
constexpr std::string_view kMacMicrophone =
    "x-apple.systempreferences:com.apple.preference.security?Privacy_Microphone";

}  // namespace

bool is_platform_path(std::string_view path) {
  if (path == "/") return true;
  for (std::string_view prefix : kPlatformPrefixes)
    if (path.starts_with(prefix)) return true;
  return false;
}

bool is_platform_page(const url::Origin& server, const url::Url& target) {
  return target.origin() == server && is_platform_path(target.path());
}

void open_external(webview::App& app, const url::Url& target) {
  std::string text = target.href();
  if (text == kWindowsMicrophone || text == kMacMicrophone) return;
  bool external = false;
  for (std::string_view scheme : kExternalSchemes) external = external || target.scheme() == scheme;
  if (!external) return;
  if (!text::is_clean_text(text)) return;
  // An argument vector: the URL is never seen by a shell.
  app.spawn_process({std::string(config::kSystemOpener), std::move(text)});
}

bool on_platform_navigation(Context& context, const url::Origin& server, const url::Url& target,
                            Pace* pace, webview::Started started) {
  // A page that hands addresses to the system by itself is held to a pace.
  auto hand_off = [&] {
    if (!pace || pace->admit(started)) open_external(context.app, target);
  };
  if (target.origin() == server) {
    const std::string path = target.path();
    if (path == kSettingsRoute) {
      // Not from inside the engine's decision: the launcher window's page runs
      // script of its own when shown.
      context.app.post_to_gui([&context] { show_launcher_window(context, true); });
      return false;
    }
    if (path == kInstallRoute) {
      context.start_install();
      return false;
    }
    if (is_platform_path(path)) return true;
    hand_off();
    return false;
  }
  if (target.scheme() == "about") return target.href() == "about:blank";
  if (target.scheme() == "data") return false;
  hand_off();
  return false;
}

}  // namespace shell
