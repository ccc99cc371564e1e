/*
 * Trims white space from configured account-server text and gives none when nothing remains; the
 * build's own address goes through the same rule.
 */
#include "config/build.h"
#include "local/local.h"
#include "text/white_space.h"

namespace local {

std::optional<std::string> open_server_of(std::string_view configured) {
  const std::string_view trimmed = text::trim_white_space(configured);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

std::optional<std::string> build_open_server() {
  return open_server_of(config::kOpenServer);
}

}  // namespace local
