// application/x-www-form-urlencoded parsing.
#include <algorithm>

#include "url/encoding.h"
#include "url/url.h"

namespace url {

namespace {

// "+" is a space, then percent-decoding, then UTF-8 decode without BOM
// (ill-formed sequences become U+FFFD).
std::string decode_form_component(std::string_view bytes) {
  std::string decoded;
  if (std::none_of(bytes.begin(), bytes.end(), [](char c) { return c == '+' || c == '%'; })) {
    decoded.assign(bytes);
  } else {
    std::string spaced(bytes);
    for (char& c : spaced) {
      if (c == '+') c = ' ';
    }
    decoded = detail::percent_decode(spaced);
  }
  if (!detail::is_valid_utf8(decoded)) return detail::utf8_replace_invalid(decoded);
  return decoded;
}

}  // namespace

std::vector<std::pair<std::string, std::string>> parse_form_urlencoded(std::string_view input) {
  std::vector<std::pair<std::string, std::string>> output;
  size_t pos = 0;
  while (pos <= input.size()) {
    // 1. Split the input on "&".
    size_t amp = input.find('&', pos);
    if (amp == std::string_view::npos) amp = input.size();
    const std::string_view bytes = input.substr(pos, amp - pos);
    pos = amp + 1;
    // 3.1. Skip empty sequences.
    if (bytes.empty()) continue;
    // 3.2. Split at the first "="; without one the value is empty.
    const size_t eq = bytes.find('=');
    const std::string_view name = bytes.substr(0, eq);
    const std::string_view value =
        eq == std::string_view::npos ? std::string_view() : bytes.substr(eq + 1);
    output.emplace_back(decode_form_component(name), decode_form_component(value));
  }
  return output;
}

}  // namespace url
