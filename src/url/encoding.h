// Percent-encoding and UTF-8 helpers shared by the URL parser, the host
// parser and the form-urlencoded parser.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace url::detail {

// A percent-encode set as a 128-bit table of ASCII bytes; every byte above
// 0x7E belongs to every set, so non-ASCII UTF-8 bytes are always encoded.
class EncodeSet {
 public:
  constexpr bool contains(unsigned char c) const {
    return c > 0x7E || ((bits_[c >> 6] >> (c & 63)) & 1) != 0;
  }
  constexpr EncodeSet with(std::string_view chars) const {
    EncodeSet out = *this;
    for (char ch : chars) out.set(static_cast<unsigned char>(ch));
    return out;
  }
  static constexpr EncodeSet c0_control() {
    EncodeSet s;
    for (unsigned char c = 0; c < 0x20; ++c) s.set(c);
    return s;
  }

 private:
  constexpr void set(unsigned char c) { bits_[c >> 6] |= uint64_t{1} << (c & 63); }
  std::array<uint64_t, 2> bits_{};
};

// The percent-encode sets, each built from the previous one as the
// Standard defines them.
inline constexpr EncodeSet kC0ControlSet = EncodeSet::c0_control();
inline constexpr EncodeSet kFragmentSet = kC0ControlSet.with(" \"<>`");
inline constexpr EncodeSet kQuerySet = kC0ControlSet.with(" \"#<>");
inline constexpr EncodeSet kSpecialQuerySet = kQuerySet.with("'");
inline constexpr EncodeSet kPathSet = kQuerySet.with("?^`{}");
inline constexpr EncodeSet kUserinfoSet = kPathSet.with("/:;=@[\\]|");
inline constexpr EncodeSet kComponentSet = kUserinfoSet.with("$%&+,");
inline constexpr EncodeSet kFormUrlencodedSet = kComponentSet.with("!'()~");

// Appends the byte, percent-encoded ("%XX", upper-case hex) when the set
// contains it. Applied to every byte of a UTF-8 sequence this is the
// Standard's "UTF-8 percent-encode" of the code point.
inline void append_encoded(std::string& out, unsigned char c, const EncodeSet& set) {
  if (!set.contains(c)) {
    out.push_back(static_cast<char>(c));
    return;
  }
  static constexpr char kHex[] = "0123456789ABCDEF";
  const char encoded[3] = {'%', kHex[c >> 4], kHex[c & 15]};
  out.append(encoded, 3);
}

inline void append_encoded(std::string& out, std::string_view bytes, const EncodeSet& set) {
  for (char ch : bytes) append_encoded(out, static_cast<unsigned char>(ch), set);
}

constexpr bool is_ascii_alpha(int c) {
  return (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
}
constexpr bool is_ascii_digit(int c) {
  return c >= '0' && c <= '9';
}
constexpr bool is_ascii_alphanumeric(int c) {
  return is_ascii_alpha(c) || is_ascii_digit(c);
}
constexpr bool is_ascii_hex_digit(int c) {
  return is_ascii_digit(c) || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f');
}
constexpr char to_ascii_lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c | 0x20) : c;
}
constexpr int hex_value(int c) {
  return is_ascii_digit(c) ? c - '0' : (c | 0x20) - 'a' + 10;
}

// Percent-decoding of bytes: "%XX" with two hex digits becomes one byte,
// anything else is kept as it is.
std::string percent_decode(std::string_view input);

// True when the bytes are well-formed UTF-8 (no surrogates, no overlongs).
bool is_valid_utf8(std::string_view input);

// UTF-8 decode as the Encoding Standard does it (without BOM handling):
// each maximal ill-formed subsequence becomes U+FFFD. The result is valid
// UTF-8.
std::string utf8_replace_invalid(std::string_view input);

}  // namespace url::detail
