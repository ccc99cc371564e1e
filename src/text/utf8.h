// UTF-8 decoding and validity for text that comes from outside (pages,
// files, environment, typed input).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace text {

struct Decoded {
  std::optional<char32_t> scalar;  // none for a malformed sequence
  std::size_t length;              // bytes consumed, at least 1
};

// One character at the start of a non-empty text (RFC 3629 well-formedness).
// A malformed sequence counts as one byte, so callers always make progress
// and never cut inside a well-formed sequence.
Decoded decode(std::string_view text);

// True when the bytes are well-formed UTF-8 (no overlong forms, no
// surrogates, nothing above U+10FFFF).
bool is_valid_utf8(std::string_view bytes);

// The text with every malformed sequence replaced by U+FFFD.
std::string to_valid_utf8(std::string_view bytes);

}  // namespace text
