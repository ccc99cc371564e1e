// Bodies in the content codings HTTP clients are offered, made with the
// reference libraries (zlib, brotli), for servers that compress.
#pragma once

#include <ostream>
#include <string>
#include <string_view>

namespace test_https {

enum class Coding { identity, gzip, deflate, br };

// The Content-Encoding value of a coding ("" for identity).
std::string_view coding_name(Coding coding);

// Names the coding in test names and messages ("identity", "gzip" …).
inline void PrintTo(Coding coding, std::ostream* out) {
  *out << (coding == Coding::identity ? std::string_view("identity") : coding_name(coding));
}

// `body` in that coding. Throws std::runtime_error when the library fails.
std::string encode(Coding coding, std::string_view body);

}  // namespace test_https
