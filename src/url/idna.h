// Domain to ASCII: UTS #46 processing through ICU, non-strict, as the URL
// Standard asks for.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace url::detail {

// `domain` is valid UTF-8. None on failure, including an empty result or a
// forbidden domain code point in the result.
std::optional<std::string> domain_to_ascii(std::string_view domain);

// U+0000, TAB, LF, CR, space, # / : < > ? @ [ \ ] ^ |
constexpr bool is_forbidden_host_code_point(unsigned char c) {
  switch (c) {
    case 0x00:
    case 0x09:
    case 0x0A:
    case 0x0D:
    case ' ':
    case '#':
    case '/':
    case ':':
    case '<':
    case '>':
    case '?':
    case '@':
    case '[':
    case '\\':
    case ']':
    case '^':
    case '|':
      return true;
    default:
      return false;
  }
}

// The forbidden host code points, C0 controls, "%" and DEL.
constexpr bool is_forbidden_domain_code_point(unsigned char c) {
  return is_forbidden_host_code_point(c) || c <= 0x1F || c == '%' || c == 0x7F;
}

}  // namespace url::detail
