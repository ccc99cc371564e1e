// The host parser and its IPv4, IPv6 and opaque-host parts.
#pragma once

#include <optional>
#include <string_view>

#include "url/url.h"

namespace url::detail {

// The host parser, given `input` (UTF-8) and whether the URL is not special
// (is_opaque). None on failure.
std::optional<Host> parse_host(std::string_view input, bool is_opaque);

// The IPv6 parser on the text between the brackets.
std::optional<IPv6> parse_ipv6(std::string_view input);

// The ends-in-a-number checker: whether a domain must be parsed as IPv4.
bool ends_in_a_number(std::string_view input);

// The IPv4 parser; only called on input that ends in a number.
std::optional<IPv4> parse_ipv4(std::string_view input);

}  // namespace url::detail
