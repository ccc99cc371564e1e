/*
 * Reads a minisign public key and checks a package against a minisign signature file, with
 * libsodium doing the Ed25519 work. Both inputs arrive as Base64 of a whole file, so each is
 * decoded once, split into lines, and selected lines are decoded again. verify first checks that
 * the key id matches, then the file signature (over the data or its BLAKE2b hash), then the global
 * signature over that signature and the trusted comment. It succeeds only when all three pass.
 */
#include "update/minisign.h"

#include <cstring>
#include <optional>
#include <vector>

#include <sodium.h>

namespace update::minisign {
namespace {

constexpr std::string_view kUntrustedPrefix = "untrusted comment: ";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";

bool sodium_ready() {
  // A function-local static runs sodium_init once, even across threads, and the result is cached,
  // a failure included.
  static const bool ready = sodium_init() >= 0;
  return ready;
}

std::optional<std::vector<uint8_t>> base64_decode(std::string_view text) {
  // Every 4 Base64 characters decode to at most 3 bytes, plus a margin of 3. For example, 8
  // characters give a 9-byte buffer.
  std::vector<uint8_t> out(text.size() / 4 * 3 + 3);
  std::size_t length = 0;
  const char* end = nullptr;
  // Line breaks and blanks inside the text are skipped, as wrapped Base64
  // often carries them.
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), " \t\r\n", &length, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size())
    return std::nullopt;
  // Shrinks to the bytes actually decoded.
  out.resize(length);
  return out;
}

// Splits into lines, accepting "\n" and "\r\n" endings.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    // With no '\n' left, npos makes substr take the rest and the loop stops. A trailing newline
    // adds no empty line: "a\r\nb\n" gives {"a", "b"}.
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string_view trim_spaces(std::string_view text) {
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace

std::string key_id_text(const KeyId& id) {
  // minisign prints the id as a little-endian 64-bit number.
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string text;
  // Walks from the last byte down to the first, two uppercase hex digits each, giving 16
  // characters for the 8-byte id.
  for (std::size_t i = id.size(); i-- > 0;) {
    text += kHex[id[i] >> 4];
    text += kHex[id[i] & 0xF];
  }
  return text;
}

std::expected<PublicKey, std::string> decode_public_key(std::string_view base64_file) {
  // Two layers of Base64: the outer one wraps the whole key file, and the key line inside is
  // Base64 again.
  const auto file = base64_decode(trim_spaces(base64_file));
  if (!file) return std::unexpected(std::string("the public key is not valid Base64"));
  const std::string_view text(reinterpret_cast<const char*>(file->data()), file->size());

  // The key line is the first line that is not the untrusted comment.
  std::optional<std::string_view> key_line;
  for (std::string_view line : lines_of(text)) {
    // Blank lines are skipped along with the comment line.
    if (line.starts_with(kUntrustedPrefix) || trim_spaces(line).empty()) continue;
    key_line = trim_spaces(line);
    break;
  }
  if (!key_line) return std::unexpected(std::string("the public key file holds no key"));
  const auto raw = base64_decode(*key_line);
  // Expects exactly 42 bytes: the "Ed" algorithm tag, the 8-byte key id at offset 2 and the
  // 32-byte key at offset 10.
  if (!raw || raw->size() != 2 + 8 + 32 || (*raw)[0] != 'E' || (*raw)[1] != 'd')
    return std::unexpected(std::string("the public key is not a minisign Ed25519 key"));
  PublicKey key;
  std::memcpy(key.key_id.data(), raw->data() + 2, 8);
  std::memcpy(key.key.data(), raw->data() + 10, 32);
  return key;
}

std::expected<void, std::string> verify(std::string_view data, std::string_view base64_signature,
                                        const PublicKey& key) {
  // libsodium must be initialised before any of the signing calls below.
  if (!sodium_ready()) return std::unexpected(std::string("failed to initialise libsodium"));
  const auto file = base64_decode(trim_spaces(base64_signature));
  if (!file) return std::unexpected(std::string("the signature could not be decoded from Base64"));
  const std::string_view text(reinterpret_cast<const char*>(file->data()), file->size());

  // untrusted comment, signature line, trusted comment, global signature.
  const auto lines = lines_of(text);
  // Only the first four lines are read; any later lines are ignored.
  if (lines.size() < 4 || !lines[0].starts_with(kUntrustedPrefix) ||
      !lines[2].starts_with(kTrustedPrefix))
    return std::unexpected(std::string("the signature is not a minisign signature file"));

  const auto signature = base64_decode(trim_spaces(lines[1]));
  // 2 tag bytes, 8 key-id bytes and a 64-byte Ed25519 signature: 74 bytes in all.
  if (!signature || signature->size() != 2 + 8 + crypto_sign_BYTES)
    return std::unexpected(std::string("the signature line of the signature file is invalid"));
  const auto global = base64_decode(trim_spaces(lines[3]));
  if (!global || global->size() != crypto_sign_BYTES)
    return std::unexpected(std::string("the global signature of the signature file is invalid"));

  KeyId signed_with;
  std::memcpy(signed_with.data(), signature->data() + 2, 8);
  // The key id is compared before any cryptography, so a package signed with another key is
  // reported with both ids.
  if (signed_with != key.key_id)
    return std::unexpected("the package was signed with key " + key_id_text(signed_with) +
                           ", not with the update key " + key_id_text(key.key_id));

  const uint8_t* const sig = signature->data() + 10;
  const char a = static_cast<char>((*signature)[0]);
  const char b = static_cast<char>((*signature)[1]);
  // Stays -1, a failure, unless one of the two supported branches verifies.
  int file_ok = -1;
  if (a == 'E' && b == 'd') {
    file_ok = crypto_sign_verify_detached(sig, reinterpret_cast<const uint8_t*>(data.data()),
                                          data.size(), key.key.data());
  } else if (a == 'E' && b == 'D') {
    // The "ED" form signs a 64-byte unkeyed BLAKE2b hash of the whole data rather than the data
    // itself.
    std::array<uint8_t, crypto_generichash_BYTES_MAX> hash{};
    crypto_generichash(hash.data(), hash.size(), reinterpret_cast<const uint8_t*>(data.data()),
                       data.size(), nullptr, 0);
    file_ok = crypto_sign_verify_detached(sig, hash.data(), hash.size(), key.key.data());
  } else {
    return std::unexpected(std::string("unsupported signature algorithm"));
  }
  if (file_ok != 0)
    return std::unexpected(std::string("the signature does not match the downloaded package"));

  // The global signature covers the file signature and the trusted comment,
  // so the comment cannot be swapped.
  const std::string_view trusted = lines[2].substr(kTrustedPrefix.size());
  // The message is the 64 file-signature bytes followed by the trusted comment without its prefix.
  std::vector<uint8_t> message(sig, sig + crypto_sign_BYTES);
  message.insert(message.end(), trusted.begin(), trusted.end());
  if (crypto_sign_verify_detached(global->data(), message.data(), message.size(), key.key.data()) !=
      0)
    return std::unexpected(std::string("the trusted comment of the signature was altered"));
  // Reached only after the key id, the file signature and the global signature have all checked
  // out.
  return {};
}

}  // namespace update::minisign
