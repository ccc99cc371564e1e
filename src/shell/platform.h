// The platform window "main": opening or reusing it, and the way back to the
// launcher window.
#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "shell/context.h"
#include "shell/pace.h"
#include "url/url.h"
#include "webview/types.h"
#include "webview/window.h"

namespace shell {

inline constexpr std::string_view kMainLabel = "main";
inline constexpr std::string_view kLauncherLabel = "settings";
inline constexpr std::string_view kSettingsRoute = "/__zeva_desktop_server_settings__";
inline constexpr std::string_view kInstallRoute = "/__zeva_update__/install";

// The page URL of a route on the active server, and the server origin.
struct PageTarget {
  url::Url url;
  url::Origin origin;
};
std::expected<PageTarget, std::string> compose_page_url(const settings::Settings& settings,
                                                        std::string_view route);

// Opens "main" at the route on the active server, or reuses it on the same server.
std::expected<void, std::string> open_platform_at(Context& context, std::string_view route);

// Has "main" built ahead, hidden, while the launcher decides whether to open
// it (the automatic opening): its first page then starts without waiting for
// the engine to start a web process.
void prepare_platform_window(Context& context);

// The `open_platform` target: a page id, "home" when absent.
std::expected<void, std::string> open_platform(Context& context,
                                               const std::optional<std::string>& target);

// Brings the launcher window forward and calls one of its page functions:
// showServerSettings with the flag, refreshDesktopState without it.
void show_launcher_window(Context& context, bool open_server_drawer);

// Close request of "main": remembers its size and maximised flag, brings the
// launcher window back. Always lets the close proceed (returns true).
bool on_platform_close(Context& context, webview::Window& window);

// The WindowSpec of a window showing platform pages: the injected script, the
// navigation policy and the page handlers, all bound to `origin`. The caller
// sets title and sizes. `context` must outlive the window.
// Requests its pages make on their own are held to `pace` (a new one when
// null; popups share their opener's).
webview::WindowSpec build_page_window(Context& context, std::string label, std::string url,
                                      url::Origin origin, std::shared_ptr<Pace> pace = nullptr);
// The same, with handlers that read the server origin from `server` at each
// request (the window "main").
webview::WindowSpec build_page_window(Context& context, std::string label, std::string url,
                                      std::shared_ptr<const url::Origin> server,
                                      std::shared_ptr<Pace> pace = nullptr);

}  // namespace shell
