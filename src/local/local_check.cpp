#include "local/local_check.h"

#include <optional>

#include "config/config.h"
#include "shell/platform.h"
#include "url/url.h"

namespace local {
namespace {

constexpr std::string_view kWindowUnavailable = "Fenêtre locale indisponible.";
constexpr std::string_view kLocalOnly = "Commande réservée aux réglages locaux.";

}  // namespace

std::expected<void, std::string> check_local_call(const webview::CommandCall& call) {
  if (!call.page_url) return std::unexpected(std::string(kWindowUnavailable));
  const std::optional<url::Url> page = url::Url::parse(*call.page_url);
  const bool from_launcher_window = call.window_label == shell::kLauncherLabel;
  // The embedded screen alone: this system serves it on its own scheme only.
  if (page && page->scheme() == config::kAssetScheme && from_launcher_window) return {};
  return std::unexpected(std::string(kLocalOnly));
}

}  // namespace local
