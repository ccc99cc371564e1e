/*
 * Turns links of the application's scheme into platform routes and opens them. parse_deep_link
 * requires the scheme, the host "open" and a query, then takes the first form-decoded "path" value
 * that acceptable_route allows. handle_deep_link opens that route or falls back to the launcher
 * window. Second launches, system-opened URLs and launch arguments all lead to handle_deep_link.
 */
#include "app/deep_link.h"

#include <cstdint>

#include "config/config.h"
#include "shell/navigation.h"
#include "shell/page_url.h"
#include "shell/platform.h"

namespace app {

namespace {

constexpr std::string_view kLinkPrefix = "zeva-notara://";
constexpr std::string_view kOpenHost = "open";
constexpr std::string_view kPathKey = "path";

// C0 controls, DEL and the C1 controls (U+0080 to U+009F, encoded C2 80..C2 9F).
// The text is UTF-8 from the form decoder.
bool has_control_character(std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<uint8_t>(text[i]);
    if (byte < 0x20 || byte == 0x7F) return true;
    // C1 controls only appear as a 0xC2 lead byte followed by 0x80–0x9F, so "\xC2\x85" is refused.
    if (byte == 0xC2 && i + 1 < text.size()) {
      const auto next = static_cast<uint8_t>(text[i + 1]);
      if (next >= 0x80 && next <= 0x9F) return true;
    }
  }
  return false;
}

bool acceptable_route(std::string_view route) {
  if (route.empty() || route.front() != '/') return false;
  // In URL syntax a leading "//" names a host rather than a path, so it is refused before
  // resolution.
  if (route.starts_with("//")) return false;
  if (route.find('\\') != std::string_view::npos) return false;
  if (has_control_character(route)) return false;
  // Judged as it will load: "/notara/../admin/" is "/admin/".
  const auto path = shell::route_path(route);
  // The root alone, a non-platform path and a reserved route are all refused.
  return path && *path != "/" && shell::is_platform_path(*path) && !shell::is_reserved_route(*path);
}

}  // namespace

std::optional<std::string> parse_deep_link(std::string_view link) {
  const auto parsed = url::Url::parse(link);
  if (!parsed) return std::nullopt;
  if (parsed->scheme() != config::kUrlScheme) return std::nullopt;
  // Both conditions are needed: "zeva-notara:open?path=/x/" has no host at all.
  if (!parsed->host() || parsed->hostname() != kOpenHost) return std::nullopt;
  if (!parsed->query()) return std::nullopt;

  // The first `path` pair decides; later ones are never looked at.
  for (auto& [key, value] : url::parse_form_urlencoded(*parsed->query())) {
    if (key != kPathKey) continue;
    if (!acceptable_route(value)) return std::nullopt;
    // The decoded value is returned as given, not its resolved path.
    return std::move(value);
  }
  return std::nullopt;
}

void handle_deep_link(shell::Context& context, std::string_view link) {
  const auto route = parse_deep_link(link);
  // An unparseable link and a route the platform could not open both fall back alike.
  if (!route || !shell::open_platform_at(context, *route))
    shell::show_launcher_window(context, false);
}

void on_second_launch(shell::Context& context, const std::vector<std::string>& args,
                      std::string_view /*working_dir*/) {
  bool any_link = false;
  for (const std::string& arg : args) {
    // This is an exact text prefix test, whereas launch_links parses each argument and compares
    // its scheme.
    if (!arg.starts_with(kLinkPrefix)) continue;  // also makes it at least 14 long
    any_link = true;
    handle_deep_link(context, arg);
  }
  // Any link, even one that fell back to the launcher, skips the window raising below.
  if (any_link) return;

  // Without links the platform window is restored, shown and focused, and its errors are ignored.
  // The launcher opens only when no platform window exists.
  if (webview::Window* main = context.app.window(shell::kMainLabel)) {
    (void)main->unminimize();
    (void)main->show();
    (void)main->focus();
  } else {
    shell::show_launcher_window(context, false);
  }
}

void on_open_url(shell::Context& context, const std::vector<url::Url>& links) {
  for (const url::Url& link : links) handle_deep_link(context, link.href());
}

std::vector<std::string> launch_links(const std::vector<std::string>& args) {
  std::vector<std::string> links;
  for (const std::string& arg : args) {
    const auto parsed = url::Url::parse(arg);
    if (parsed && parsed->scheme() == config::kUrlScheme) links.push_back(arg);
  }
  return links;
}

}  // namespace app
