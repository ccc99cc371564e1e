#include "url/encoding.h"

namespace url::detail {

std::string percent_decode(std::string_view input) {
  std::string out;
  out.reserve(input.size());
  for (size_t i = 0; i < input.size(); ++i) {
    const char c = input[i];
    if (c == '%' && i + 2 < input.size() &&
        is_ascii_hex_digit(static_cast<unsigned char>(input[i + 1])) &&
        is_ascii_hex_digit(static_cast<unsigned char>(input[i + 2]))) {
      out.push_back(static_cast<char>(hex_value(static_cast<unsigned char>(input[i + 1])) * 16 +
                                      hex_value(static_cast<unsigned char>(input[i + 2]))));
      i += 2;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

namespace {

// Length of the well-formed UTF-8 sequence at the start of `s`, or the
// length of the maximal subpart to replace by one U+FFFD (negative).
// Follows the Encoding Standard's UTF-8 decoder: bounds for the second
// byte depend on the lead byte.
int sequence_length(std::string_view s, size_t i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) return 1;
  int needed = 0;
  unsigned char lower = 0x80, upper = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    needed = 1;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    if (b0 == 0xE0) lower = 0xA0;
    if (b0 == 0xED) upper = 0x9F;
    needed = 2;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    if (b0 == 0xF0) lower = 0x90;
    if (b0 == 0xF4) upper = 0x8F;
    needed = 3;
  } else {
    return -1;
  }
  for (int k = 1; k <= needed; ++k) {
    if (i + k >= s.size()) return -k;
    const auto b = static_cast<unsigned char>(s[i + k]);
    if (b < lower || b > upper) return -k;
    lower = 0x80;
    upper = 0xBF;
  }
  return needed + 1;
}

}  // namespace

bool is_valid_utf8(std::string_view input) {
  size_t i = 0;
  while (i < input.size()) {
    // Runs of ASCII are the common case.
    while (i < input.size() && static_cast<unsigned char>(input[i]) < 0x80) ++i;
    if (i == input.size()) break;
    const int len = sequence_length(input, i);
    if (len < 0) return false;
    i += static_cast<size_t>(len);
  }
  return true;
}

std::string utf8_replace_invalid(std::string_view input) {
  std::string out;
  out.reserve(input.size() + 8);
  size_t i = 0;
  while (i < input.size()) {
    const int len = sequence_length(input, i);
    if (len > 0) {
      out.append(input.substr(i, static_cast<size_t>(len)));
      i += static_cast<size_t>(len);
    } else {
      out.append("\xEF\xBF\xBD");
      i += static_cast<size_t>(-len);
    }
  }
  return out;
}

}  // namespace url::detail
