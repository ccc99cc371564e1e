/*
 * Produces response bodies in HTTP content codings. gzip and deflate both come from zlib_encode
 * and differ only in window bits, which select the wrapper, while br comes from brotli's one-shot
 * encoder. answer_encoded puts an encoded body into a response with the matching Content-Encoding.
 * codings_not_offered reads a recorded request's Accept-Encoding and lists the codings missing
 * from it.
 */
#include "encodings.h"

#include <stdexcept>

#include <brotli/encode.h>
#include <zlib.h>

namespace test_https {
namespace {

// windowBits 15 + 16: a gzip wrapper; 15 alone: the zlib wrapper HTTP's
// "deflate" names.
std::string zlib_encode(std::string_view body, int window_bits) {
  // This is one deflate call with Z_FINISH into a buffer sized by deflateBound, which is large
  // enough for the whole input. Any result other than Z_STREAM_END is therefore a failure.
  z_stream stream{};
  if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, window_bits, 8, Z_DEFAULT_STRATEGY) !=
      Z_OK)
    throw std::runtime_error("deflateInit2 failed");
  std::string out(deflateBound(&stream, body.size()), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(body.data()));
  stream.avail_in = static_cast<uInt>(body.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  const int rc = deflate(&stream, Z_FINISH);
  // total_out is the number of bytes actually written; the rest of the bound-sized buffer is cut
  // off.
  out.resize(stream.total_out);
  deflateEnd(&stream);
  if (rc != Z_STREAM_END) throw std::runtime_error("deflate failed");
  return out;
}

}  // namespace

std::string_view coding_name(Coding coding) {
  switch (coding) {
    case Coding::identity:
      // An empty name tells answer_encoded to send no Content-Encoding, and codings_not_offered
      // skips identity.
      return "";
    case Coding::gzip:
      return "gzip";
    case Coding::deflate:
      return "deflate";
    case Coding::br:
      return "br";
  }
  // This is reached only for a value outside the four enumerators.
  return "";
}

std::string encode(Coding coding, std::string_view body) {
  switch (coding) {
    case Coding::identity:
      return std::string(body);
    case Coding::gzip:
      return zlib_encode(body, 15 + 16);
    case Coding::deflate:
      return zlib_encode(body, 15);
    case Coding::br: {
      // size is the output capacity going in, and brotli overwrites it with the compressed length.
      size_t size = BrotliEncoderMaxCompressedSize(body.size());
      std::string out(size, '\0');
      if (!BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT,
                                 body.size(), reinterpret_cast<const uint8_t*>(body.data()), &size,
                                 reinterpret_cast<uint8_t*>(out.data())))
        throw std::runtime_error("brotli failed");
      out.resize(size);
      return out;
    }
  }
  throw std::runtime_error("unknown coding");
}

void answer_encoded(httplib::Response& response, Coding coding, std::string_view body) {
  response.set_content(encode(coding, body), "application/octet-stream");
  if (coding != Coding::identity)
    response.set_header("Content-Encoding", std::string(coding_name(coding)));
}

std::vector<std::string> codings_not_offered(const RecordedRequest& request) {
  const auto header = request.headers.find("Accept-Encoding");
  const std::string_view accept_encoding =
      header == request.headers.end() ? std::string_view() : std::string_view(header->second);
  std::vector<std::string> missing;
  for (const Coding coding : kCodings) {
    const std::string_view name = coding_name(coding);
    // A plain substring search is used, so a coding counts as offered whenever its name appears
    // anywhere in the header, whatever q-value follows it.
    if (!name.empty() && accept_encoding.find(name) == std::string_view::npos)
      missing.emplace_back(name);
  }
  return missing;
}

}  // namespace test_https
