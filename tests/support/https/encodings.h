// Bodies in the content codings HTTP clients are offered, made with the
// reference libraries (zlib, brotli), for servers that compress; and the
// codings a client's request offered.
#pragma once

#include <httplib.h>

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "https_server.h"

namespace test_https {

enum class Coding { identity, gzip, deflate, br };
inline constexpr Coding kCodings[] = {Coding::identity, Coding::gzip, Coding::deflate, Coding::br};

// The Content-Encoding value of a coding ("" for identity).
std::string_view coding_name(Coding coding);

// Names the coding in test names and messages ("identity", "gzip" …).
inline void PrintTo(Coding coding, std::ostream* out) {
  *out << (coding == Coding::identity ? std::string_view("identity") : coding_name(coding));
}

// `body` in that coding. Throws std::runtime_error when the library fails.
std::string encode(Coding coding, std::string_view body);

// Answers `body` in that coding, whatever the request offered, as a type the
// test server never compresses on its own.
void answer_encoded(httplib::Response& response, Coding coding, std::string_view body);

// The codings other than identity that the request's Accept-Encoding leaves
// out (all of them without the header).
std::vector<std::string> codings_not_offered(const RecordedRequest& request);

}  // namespace test_https
