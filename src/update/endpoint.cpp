/*
 * Chooses the update server and builds the URL asked for updates. A non-blank build-time address
 * always takes precedence over the settings, and any non-https result is refused. The endpoint is
 * built from the server's origin only and then reparsed, which may percent-encode the braces of
 * the placeholders. fill_placeholders therefore replaces both spellings.
 */
#include "update/endpoint.h"

#include <utility>

#include "config/build.h"
#include "settings/address.h"

namespace update {
namespace {

// Matches the six ASCII white-space characters and nothing beyond ASCII.
bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  return text;
}

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  // The search resumes after the inserted text, so a value that itself contains the pattern is not
  // replaced again.
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at)) {
    text.replace(at, from.size(), to);
    at += to.size();
  }
}

}  // namespace

std::string_view build_time_update_server() {
  return config::kOpenServer;
}

std::optional<url::Url> choose_update_server(std::string_view build_time,
                                             const settings::Settings& settings) {
  std::optional<url::Url> server;
  // A build-time address that does not parse yields none; it never falls back to the settings.
  if (const std::string_view fixed = trim(build_time); !fixed.empty()) {
    server = url::Url::parse(fixed);
  } else if (auto active = settings::active_address(settings)) {
    server = std::move(*active);
  }
  if (!server || server->scheme() != "https") return std::nullopt;
  return server;
}

std::optional<std::string> endpoint_template(const url::Url& server) {
  // Only the origin counts: path, query, fragment and credentials of the
  // address are dropped, and so is the default port.
  const std::string text = server.origin().serialize() + "/api/v1/apps/updates/" +
                           std::string(kAppKey) + "/{{target}}/{{arch}}/{{current_version}}/";
  // The reparsed href is the normalised form; its braces may now be percent-encoded.
  const auto parsed = url::Url::parse(text);
  if (!parsed) return std::nullopt;
  return parsed->href();
}

std::string fill_placeholders(std::string endpoint, std::string_view target, std::string_view arch,
                              std::string_view current_version) {
  const std::pair<std::string_view, std::string_view> fills[] = {
      {"target", target}, {"arch", arch}, {"current_version", current_version}};
  for (const auto& [name, value] : fills) {
    replace_all(endpoint, "{{" + std::string(name) + "}}", value);
    // The encoded form is replaced too, because href() may have encoded the braces of the
    // placeholders.
    replace_all(endpoint, "%7B%7B" + std::string(name) + "%7D%7D", value);
  }
  return endpoint;
}

}  // namespace update
