#include "shell/page_url.h"

#include "shell/platform.h"

namespace shell {

namespace {
constexpr std::string_view kInvalidPage = "Page invalide.";
constexpr std::string_view kAppMarker = "zeva_app=notara";
// Any server would do: an absolute path resolves the same on every one.
constexpr std::string_view kAnyServer = "https://server.invalid/";
}  // namespace

std::optional<std::string> route_path(std::string_view route) {
  if (!route.starts_with('/') || route.starts_with("//")) return std::nullopt;
  const auto base = url::Url::parse(kAnyServer);
  const auto page = url::Url::parse(route, &*base);
  if (!page || !(page->origin() == base->origin())) return std::nullopt;
  return page->path();
}

bool is_reserved_route(std::string_view path) {
  return path == kSettingsRoute || path == kInstallRoute;
}

std::expected<PageTarget, std::string> compose_page_url(const settings::Settings& settings,
                                                        std::string_view route) {
  auto address = settings::active_address(settings);
  if (!address) return std::unexpected(address.error());

  // Only an absolute path: "//host/…" would be a different server.
  if (!route.starts_with('/') || route.starts_with("//"))
    return std::unexpected(std::string(kInvalidPage));

  // As a relative reference the route keeps the server's scheme, host and port
  // and replaces its path, query and fragment.
  auto page = url::Url::parse(route, &*address);
  if (!page) return std::unexpected(std::string(kInvalidPage));
  // The parser reads "/\host" and "/<tab>/host" as "//host": a route may
  // only ever name a page of the active server.
  url::Origin origin = page->origin();
  if (!(origin == address->origin())) return std::unexpected(std::string(kInvalidPage));
  // "/notara/../__zeva_update__/install" would start an update unasked.
  if (is_reserved_route(page->path())) return std::unexpected(std::string(kInvalidPage));
  return PageTarget{std::move(*page), std::move(origin)};
}

std::string with_app_marker(const url::Url& page) {
  std::string text = page.serialize(/*exclude_fragment=*/true);
  // Serialised with an empty query the text already ends in "?".
  if (!page.query())
    text += '?';
  else if (!page.query()->empty())
    text += '&';
  text += kAppMarker;
  if (page.fragment()) {
    text += '#';
    text += *page.fragment();
  }
  return text;
}

}  // namespace shell
