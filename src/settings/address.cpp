#include "settings/address.h"

#include <string>

#include "text/utf8.h"
#include "text/white_space.h"

namespace settings {
namespace {

constexpr std::string_view kEmptyAddress = "Indiquez l’adresse Web de votre institution.";
constexpr std::string_view kInvalidAddress = "Adresse de serveur invalide.";
constexpr std::string_view kNotPlainHttps =
    "Utilisez une adresse HTTPS sans identifiant, paramètre ni fragment.";

std::string origin_text(const url::Url& address) {
  std::string text = address.scheme() + "://" + url::serialize_host(*address.host());
  if (address.port()) text += ":" + std::to_string(*address.port());
  return text;
}

}  // namespace

std::expected<url::Url, std::string> normalize_address(std::string_view text) {
  // Typed text reaches us from pages and files; bytes that are not UTF-8
  // cannot name a server.
  if (!text::is_valid_utf8(text)) return std::unexpected(std::string(kInvalidAddress));

  const std::string_view trimmed = text::trim_white_space(text);
  if (trimmed.empty()) return std::unexpected(std::string(kEmptyAddress));

  // A literal test on purpose: "https:host" gets the prefix too, and then
  // fails because "host" is no port.
  std::string input(trimmed);
  if (input.find("://") == std::string::npos) input.insert(0, "https://");

  const std::optional<url::Url> parsed = url::Url::parse(input);
  if (!parsed) return std::unexpected(std::string(kInvalidAddress));

  // A lone "?" or "#" leaves an empty query or fragment, which still counts.
  if (parsed->scheme() != "https" || !parsed->host() || !parsed->username().empty() ||
      !parsed->password().empty() || parsed->query() || parsed->fragment()) {
    return std::unexpected(std::string(kNotPlainHttps));
  }

  // Whatever path was typed, the server is named by its origin and "/".
  std::optional<url::Url> canonical = url::Url::parse(origin_text(*parsed) + "/");
  if (!canonical) return std::unexpected(std::string(kInvalidAddress));
  return *std::move(canonical);
}

std::string default_label(const url::Url& address) {
  if (!address.host()) return address.href();
  std::string label = url::serialize_host(*address.host());
  if (address.port()) label += ":" + std::to_string(*address.port());
  return label;
}

bool is_canonical(std::string_view text) {
  const auto address = normalize_address(text);
  return address && address->href() == text;
}

}  // namespace settings
