#include "url/host.h"

#include <charconv>

#include "url/encoding.h"
#include "url/idna.h"

namespace url::detail {
namespace {

struct Ipv4Number {
  uint64_t value = 0;  // saturated at 2^32 so oversized parts stay oversized
};

// The IPv4 number parser. Validation errors are not reported.
std::optional<Ipv4Number> parse_ipv4_number(std::string_view input) {
  // 1. If input is the empty string, then return failure.
  if (input.empty()) return std::nullopt;
  // 2-4. Pick the radix from a "0x"/"0X" or "0" prefix.
  int radix = 10;
  if (input.size() >= 2 && input[0] == '0' && (input[1] == 'x' || input[1] == 'X')) {
    input.remove_prefix(2);
    radix = 16;
  } else if (input.size() >= 2 && input[0] == '0') {
    input.remove_prefix(1);
    radix = 8;
  }
  // 5. If input is the empty string, then return (0, true).
  if (input.empty()) return Ipv4Number{0};
  // 6-7. Every code point must be a radix-R digit.
  constexpr uint64_t kLimit = uint64_t{1} << 32;
  uint64_t value = 0;
  for (char ch : input) {
    const auto c = static_cast<unsigned char>(ch);
    int digit = -1;
    if (radix == 16 && is_ascii_hex_digit(c)) {
      digit = hex_value(c);
    } else if (is_ascii_digit(c) && c - '0' < radix) {
      digit = c - '0';
    }
    if (digit < 0) return std::nullopt;
    value = value * static_cast<uint64_t>(radix) + static_cast<uint64_t>(digit);
    if (value > kLimit) value = kLimit;
  }
  return Ipv4Number{value};
}

// Splits on "." the way the Standard's strictly-split does: empty items kept.
template <typename F>
void for_each_part(std::string_view input, F&& f) {
  size_t start = 0;
  while (true) {
    const size_t dot = input.find('.', start);
    if (dot == std::string_view::npos) {
      f(input.substr(start));
      return;
    }
    f(input.substr(start, dot - start));
    start = dot + 1;
  }
}

// The opaque-host parser.
std::optional<Host> parse_opaque_host(std::string_view input) {
  // 1. If input contains a forbidden host code point, return failure.
  for (char c : input) {
    if (is_forbidden_host_code_point(static_cast<unsigned char>(c))) return std::nullopt;
  }
  // 2-3 only report validation errors.
  // 4. Return the result of running UTF-8 percent-encode on input using the
  //    C0 control percent-encode set.
  if (input.empty()) return EmptyHost{};
  OpaqueHost host;
  host.name.reserve(input.size());
  append_encoded(host.name, input, kC0ControlSet);
  return host;
}

}  // namespace

bool ends_in_a_number(std::string_view input) {
  // 1-2. Split on "."; drop one trailing empty part unless it is the only one.
  if (!input.empty() && input.back() == '.') {
    if (input.size() == 1) return false;
    input.remove_suffix(1);
  }
  // 3. Let last be the last item in parts.
  const size_t dot = input.rfind('.');
  const std::string_view last = dot == std::string_view::npos ? input : input.substr(dot + 1);
  // 4. If last is non-empty and contains only ASCII digits, return true.
  if (!last.empty()) {
    bool all_digits = true;
    for (char c : last) all_digits = all_digits && is_ascii_digit(static_cast<unsigned char>(c));
    if (all_digits) return true;
  }
  // 5. If parsing last as an IPv4 number does not return failure, return true.
  return parse_ipv4_number(last).has_value();
}

std::optional<IPv4> parse_ipv4(std::string_view input) {
  // 1-2. Split on "."; a trailing empty part is dropped.
  if (!input.empty() && input.back() == '.' && input.size() > 1) input.remove_suffix(1);
  // 3-5. At most four parts, each an IPv4 number.
  std::array<uint64_t, 4> numbers{};
  size_t count = 0;
  bool failed = false;
  for_each_part(input, [&](std::string_view part) {
    if (failed) return;
    if (count == 4) {
      failed = true;
      return;
    }
    const auto number = parse_ipv4_number(part);
    if (!number) {
      failed = true;
      return;
    }
    numbers[count++] = number->value;
  });
  if (failed) return std::nullopt;
  // 7. If any but the last item in numbers is greater than 255, return failure.
  for (size_t i = 0; i + 1 < count; ++i) {
    if (numbers[i] > 255) return std::nullopt;
  }
  // 8. If the last item is greater than or equal to 256^(5 − size), failure.
  const uint64_t last = numbers[count - 1];
  if (last >= (uint64_t{1} << (8 * (5 - count)))) return std::nullopt;
  // 9-11. ipv4 = last + Σ numbers[n] × 256^(3 − n).
  uint64_t ipv4 = last;
  for (size_t i = 0; i + 1 < count; ++i) ipv4 += numbers[i] << (8 * (3 - i));
  return IPv4{static_cast<uint32_t>(ipv4)};
}

std::optional<IPv6> parse_ipv6(std::string_view input) {
  // 1-5. address is eight zero pieces, pieceIndex 0, compress null, pointer 0.
  IPv6 address;
  auto& pieces = address.pieces;
  size_t piece_index = 0;
  std::optional<size_t> compress;
  size_t pointer = 0;
  const size_t n = input.size();
  auto at = [&](size_t i) -> int { return i < n ? static_cast<unsigned char>(input[i]) : -1; };
  // 6. If c is ":": it must start "::"; set compress.
  if (at(pointer) == ':') {
    if (at(pointer + 1) != ':') return std::nullopt;
    pointer += 2;
    ++piece_index;
    compress = piece_index;
  }
  // 7. While c is not the EOF code point:
  while (at(pointer) != -1) {
    // 7.1. If pieceIndex is 8, return failure.
    if (piece_index == 8) return std::nullopt;
    // 7.2. If c is ":": a second compression is a failure.
    if (at(pointer) == ':') {
      if (compress) return std::nullopt;
      ++pointer;
      ++piece_index;
      compress = piece_index;
      continue;
    }
    // 7.3-7.4. Read up to four hex digits.
    unsigned value = 0;
    size_t length = 0;
    while (length < 4 && is_ascii_hex_digit(at(pointer))) {
      value = value * 0x10 + static_cast<unsigned>(hex_value(at(pointer)));
      ++pointer;
      ++length;
    }
    // 7.5. If c is ".": an embedded IPv4 address.
    if (at(pointer) == '.') {
      if (length == 0) return std::nullopt;
      pointer -= length;
      if (piece_index > 6) return std::nullopt;
      size_t numbers_seen = 0;
      while (at(pointer) != -1) {
        std::optional<unsigned> ipv4_piece;
        if (numbers_seen > 0) {
          if (at(pointer) == '.' && numbers_seen < 4) {
            ++pointer;
          } else {
            return std::nullopt;
          }
        }
        if (!is_ascii_digit(at(pointer))) return std::nullopt;
        while (is_ascii_digit(at(pointer))) {
          const unsigned number = static_cast<unsigned>(at(pointer) - '0');
          if (!ipv4_piece) {
            ipv4_piece = number;
          } else if (*ipv4_piece == 0) {
            return std::nullopt;  // leading zero
          } else {
            *ipv4_piece = *ipv4_piece * 10 + number;
          }
          if (*ipv4_piece > 255) return std::nullopt;
          ++pointer;
        }
        pieces[piece_index] = static_cast<uint16_t>(pieces[piece_index] * 0x100 + *ipv4_piece);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece_index;
      }
      if (numbers_seen != 4) return std::nullopt;
      break;
    }
    // 7.6. If c is ":", advance; it must not end the input.
    if (at(pointer) == ':') {
      ++pointer;
      if (at(pointer) == -1) return std::nullopt;
    } else if (at(pointer) != -1) {
      // 7.7. Otherwise, if c is not the EOF code point, return failure.
      return std::nullopt;
    }
    // 7.8-7.9.
    pieces[piece_index] = static_cast<uint16_t>(value);
    ++piece_index;
  }
  // 8. If compress is non-null, move the pieces after it to the end.
  if (compress) {
    size_t swaps = piece_index - *compress;
    piece_index = 7;
    while (piece_index != 0 && swaps > 0) {
      std::swap(pieces[piece_index], pieces[*compress + swaps - 1]);
      --piece_index;
      --swaps;
    }
  } else if (piece_index != 8) {
    // 9. Otherwise, if compress is null and pieceIndex is not 8, failure.
    return std::nullopt;
  }
  return address;
}

std::optional<Host> parse_host(std::string_view input, bool is_opaque) {
  // 1. "[" … "]" is an IPv6 address.
  if (!input.empty() && input.front() == '[') {
    if (input.back() != ']' || input.size() < 2) return std::nullopt;
    auto ipv6 = parse_ipv6(input.substr(1, input.size() - 2));
    if (!ipv6) return std::nullopt;
    return Host{*ipv6};
  }
  // 2. If isOpaque is true, return the result of opaque-host parsing input.
  if (is_opaque) return parse_opaque_host(input);
  // 4. domain = UTF-8 decode without BOM of the percent-decoding of input.
  std::string domain =
      input.find('%') == std::string_view::npos ? std::string(input) : percent_decode(input);
  if (!is_valid_utf8(domain)) domain = utf8_replace_invalid(domain);
  // 5-6. asciiDomain = domain to ASCII with domain and false.
  auto ascii_domain = domain_to_ascii(domain);
  if (!ascii_domain) return std::nullopt;
  // 7. If asciiDomain ends in a number, return the IPv4 parser's result.
  if (ends_in_a_number(*ascii_domain)) {
    auto ipv4 = parse_ipv4(*ascii_domain);
    if (!ipv4) return std::nullopt;
    return Host{*ipv4};
  }
  // 8. Return asciiDomain.
  return Host{Domain{std::move(*ascii_domain)}};
}

}  // namespace url::detail

namespace url {

std::string serialize_host(const Host& host) {
  struct Serializer {
    std::string operator()(const Domain& d) const { return d.name; }
    std::string operator()(const OpaqueHost& h) const { return h.name; }
    std::string operator()(const EmptyHost&) const { return {}; }
    std::string operator()(const IPv4& ip) const {
      // The IPv4 serializer: four decimal numbers joined by ".".
      std::string out;
      out.reserve(15);
      for (int shift = 24; shift >= 0; shift -= 8) {
        char buf[4];
        auto [end, ec] = std::to_chars(buf, buf + sizeof buf, (ip.address >> shift) & 0xFF);
        (void)ec;
        out.append(buf, end);
        if (shift != 0) out.push_back('.');
      }
      return out;
    }
    std::string operator()(const IPv6& ip) const {
      // The IPv6 serializer: compress the first longest run (length > 1) of
      // zero pieces into "::"; pieces in lower-case hex without leading zeros.
      const auto& p = ip.pieces;
      int compress = -1, best = 1;
      for (int i = 0; i < 8;) {
        if (p[i] != 0) {
          ++i;
          continue;
        }
        int j = i;
        while (j < 8 && p[j] == 0) ++j;
        if (j - i > best) {
          best = j - i;
          compress = i;
        }
        i = j;
      }
      std::string out = "[";
      bool ignore0 = false;
      for (int i = 0; i < 8; ++i) {
        if (ignore0 && p[i] == 0) continue;
        ignore0 = false;
        if (compress == i) {
          out += i == 0 ? "::" : ":";
          ignore0 = true;
          continue;
        }
        char buf[4];
        auto [end, ec] = std::to_chars(buf, buf + sizeof buf, p[i], 16);
        (void)ec;
        out.append(buf, end);
        if (i != 7) out.push_back(':');
      }
      out.push_back(']');
      return out;
    }
  };
  return std::visit(Serializer{}, host);
}

}  // namespace url
