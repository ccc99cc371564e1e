#include <cmath>
#include <exception>

#include "config/config.h"
#include "shell/page_url.h"
#include "shell/pages.h"
#include "shell/platform.h"

namespace shell {

namespace {

constexpr std::string_view kUnknownPage = "Destination inconnue.";
constexpr std::string_view kOtherServerOpen =
    "La plateforme d’un autre serveur est ouverte. Fermez-la après avoir enregistré votre "
    "travail, puis réessayez.";
constexpr webview::Size kMainMinimum{860, 640};

// A page of a server: an http(s) URL. An empty address (nothing loaded), an
// engine page such as about:blank, or a data: or file: address left by a
// refused or failed first load shows no server at all.
std::optional<url::Origin> shown_server(std::string_view shown) {
  const auto page = url::Url::parse(shown);
  if (!page || (page->scheme() != "https" && page->scheme() != "http")) return std::nullopt;
  return page->origin();
}

std::expected<void, std::string> reuse_main(Context& context, webview::Window& main,
                                            const PageTarget& target) {
  const auto shown = main.web_view().current_url();
  if (!shown) return std::unexpected(shown.error());

  std::string address;
  if (const auto server = shown_server(*shown)) {
    if (!(*server == target.origin)) return std::unexpected(std::string(kOtherServerOpen));
    // The page already knows it runs in the application: no zeva_app pair.
    address = target.url.href();
  } else {
    // Nothing of any server is on screen: this opening is the window's first
    // page, on the server asked for now.
    *context.main_server = target.origin;
    address = with_app_marker(target.url);
  }

  if (auto loaded = main.web_view().load(address); !loaded) return loaded;
  (void)main.unminimize();
  if (auto shown_now = main.show(); !shown_now) return shown_now;
  return main.focus();
}

// Housekeeping: a broken lock or a failed write must not undo the opening.
void stamp_last_opened(AppState& state) {
  try {
    auto guard = state.settings.lock();
    if (!guard) return;
    settings::Settings& current = **guard;
    for (auto& profile : current.servers) {
      if (profile.url == current.active) {
        profile.last_opened = settings::unix_now();
        break;
      }
    }
    (void)settings::save_settings(state.config_dir, current);
  } catch (const std::exception&) {
    // Ignored like any other failure here; an exception under the guard has
    // already marked the lock broken.
  }
}

std::expected<void, std::string> create_main(Context& context, const settings::Settings& snapshot,
                                             const PageTarget& target) {
  *context.main_server = target.origin;
  webview::WindowSpec spec = build_page_window(context, std::string(kMainLabel),
                                               with_app_marker(target.url), context.main_server);
  spec.title = config::kProductName;
  spec.inner = {snapshot.window.width, snapshot.window.height};
  spec.min_inner = kMainMinimum;
  spec.maximized = snapshot.window.maximized;

  auto created = context.app.create_window(std::move(spec));
  if (!created) return std::unexpected(created.error());
  webview::Window* main = *created;

  (void)main->web_view().set_zoom(snapshot.window.zoom);
  stamp_last_opened(context.state);
  // The handler belongs to the window, so it never outlives it.
  main->on_close_request([&context, main] { return on_platform_close(context, *main); });
  if (webview::Window* local = context.app.window(kLauncherLabel)) (void)local->hide();
  return {};
}

}  // namespace

void prepare_platform_window(Context& context) {
  if (context.app.window(kMainLabel)) return;
  // Only what the engine side is built from matters here: the start scripts
  // and the bridge, the same for every server.
  webview::WindowSpec spec =
      build_page_window(context, std::string(kMainLabel), "", context.main_server);
  context.app.prepare_window(std::move(spec));
}

std::expected<void, std::string> open_platform(Context& context,
                                               const std::optional<std::string>& target) {
  const PlatformPage* page = find_page(target.value_or("home"));
  if (!page) return std::unexpected(std::string(kUnknownPage));
  return open_platform_at(context, page->route);
}

std::expected<void, std::string> open_platform_at(Context& context, std::string_view route) {
  // The lock is released before any window is touched.
  const settings::Settings snapshot = settings::settings_snapshot(context.state.settings);
  auto target = compose_page_url(snapshot, route);
  if (!target) return std::unexpected(target.error());

  if (webview::Window* main = context.app.window(kMainLabel))
    return reuse_main(context, *main, *target);
  return create_main(context, snapshot, *target);
}

bool on_platform_close(Context& context, webview::Window& window) {
  const bool maximized = window.is_maximized().value_or(false);
  double scale = window.scale_factor().value_or(1.0);
  if (!std::isfinite(scale) || scale <= 0) scale = 1.0;
  const auto physical = window.inner_size_physical();

  try {
    if (auto guard = context.state.settings.lock()) {
      settings::WindowState& saved = (*guard)->window;
      saved.maximized = maximized;
      // A maximised window keeps the last normal size for the next opening.
      if (!maximized && physical && physical->width > 0 && physical->height > 0) {
        saved.width = physical->width / scale;
        saved.height = physical->height / scale;
      }
      (void)settings::save_settings(context.state.config_dir, **guard);
    }
  } catch (const std::exception&) {
    // The close goes ahead whatever happens to the settings.
  }

  show_launcher_window(context, false);
  return true;
}

}  // namespace shell
