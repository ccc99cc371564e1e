#include "attention/title_reading.h"

#include <charconv>

#include "text/cut.h"
#include "text/white_space.h"

namespace attention {

namespace {

constexpr std::string_view kCallMark = "\xF0\x9F\x93\x9E";  // U+1F4DE
constexpr std::string_view kNameSeparator = " \xC2\xB7 ";   // space, U+00B7, space
constexpr std::size_t kLongestCaller = 80;

// "(" + optional sign + digits + any "+" signs + ")" at the very start; 0 for
// anything else, overflow included.
int64_t read_unread(std::string_view text) {
  if (!text.starts_with('(')) return 0;
  const auto close = text.find(')');
  if (close == std::string_view::npos) return 0;
  std::string_view number = text.substr(1, close - 1);
  while (number.ends_with('+')) number.remove_suffix(1);
  // from_chars takes a leading "-" but not a "+".
  if (number.starts_with('+')) {
    number.remove_prefix(1);
    if (number.starts_with('-')) return 0;
  }
  if (number.empty()) return 0;
  int64_t value = 0;
  const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
  if (error != std::errc{} || end != number.data() + number.size()) return 0;
  return value;
}

}  // namespace

TitleSignals read_title(std::string_view title) {
  std::string_view rest = text::trim_leading_white_space(title);
  TitleSignals signals;
  if (!rest.starts_with(kCallMark)) {
    signals.unread = read_unread(rest);
    return signals;
  }
  signals.call = true;
  while (rest.starts_with(kCallMark)) rest.remove_prefix(kCallMark.size());
  rest = text::trim_leading_white_space(rest);

  const auto separator = rest.find(kNameSeparator);
  // "(2) · …" after the mark is a count, not a caller called "(2)".
  if (separator == std::string_view::npos || (rest.starts_with('(') && separator != 0)) {
    signals.unread = read_unread(rest);
    return signals;
  }
  signals.caller = text::first_scalars(rest.substr(0, separator), kLongestCaller);
  signals.unread =
      read_unread(text::trim_leading_white_space(rest.substr(separator + kNameSeparator.size())));
  return signals;
}

}  // namespace attention
