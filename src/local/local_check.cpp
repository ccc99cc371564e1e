#include "local/local_check.h"

#include <optional>
#include <variant>

#include "config/config.h"
#include "shell/platform.h"
#include "url/url.h"

namespace local {
namespace {

constexpr std::string_view kWindowUnavailable = "Fenêtre locale indisponible.";
constexpr std::string_view kLocalOnly = "Commande réservée aux réglages locaux.";

// Some systems serve the embedded files as http(s)://zeva-local.localhost/…
bool is_asset_host(const url::Url& page) {
  if (page.scheme() != "http" && page.scheme() != "https") return false;
  const auto* domain = page.host() ? std::get_if<url::Domain>(&*page.host()) : nullptr;
  return domain && domain->name == config::kAssetHostSuffix;
}

}  // namespace

std::expected<void, std::string> check_local_call(const webview::CommandCall& call) {
  if (!call.page_url) return std::unexpected(std::string(kWindowUnavailable));
  const std::optional<url::Url> page = url::Url::parse(*call.page_url);
  const bool from_local_window = call.window_label == shell::kLocalLabel;
  if (page && page->scheme() == config::kAssetScheme) {
    if (from_local_window) return {};
  } else if (page && is_asset_host(*page) && from_local_window) {
    return {};
  }
  return std::unexpected(std::string(kLocalOnly));
}

}  // namespace local
