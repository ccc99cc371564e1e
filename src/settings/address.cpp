#include "settings/address.h"

#include <cctype>
#include <string>

#include "text/utf8.h"
#include "text/white_space.h"

namespace settings {
namespace {

constexpr std::string_view kEmptyAddress = "Indiquez l’adresse Web de votre institution.";
constexpr std::string_view kInvalidAddress = "Adresse de serveur invalide.";
constexpr std::string_view kNotPlainHttps =
    "Utilisez une adresse HTTPS sans identifiant, paramètre ni fragment.";

// "https:/…", "HTTP:\\…": a scheme the URL Standard treats as special, its
// colon and a slash (a backslash counts as one for these schemes).
bool starts_with_special_scheme_and_slash(std::string_view text) {
  const auto colon = text.find(':');
  if (colon == std::string_view::npos || colon + 1 >= text.size()) return false;
  if (text[colon + 1] != '/' && text[colon + 1] != '\\') return false;
  std::string scheme(text.substr(0, colon));
  for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const std::string_view special : {"https", "http", "wss", "ws", "ftp", "file"})
    if (scheme == special) return true;
  return false;
}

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
  // fails because "host" is no port. A special scheme written with a single
  // slash ("https:/intranet.fr") is read as the URL Standard reads it, never
  // as a server named "https".
  std::string input(trimmed);
  if (input.find("://") == std::string::npos && !starts_with_special_scheme_and_slash(input))
    input.insert(0, "https://");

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
