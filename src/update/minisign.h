// minisign signatures: Ed25519 over a file ("Ed") or over its BLAKE2b-512
// hash ("ED"), plus a global signature that binds the trusted comment.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace update::minisign {

using KeyId = std::array<uint8_t, 8>;

struct PublicKey {
  KeyId key_id{};
  std::array<uint8_t, 32> key{};
};

// A public key given as Base64 of the whole minisign key file (comment line,
// key line), as the application configuration holds it.
std::expected<PublicKey, std::string> decode_public_key(std::string_view base64_file);

// Checks a package against the Base64 text of its .minisig file. Nothing on
// success, else an English error text.
std::expected<void, std::string> verify(std::string_view data, std::string_view base64_signature,
                                        const PublicKey& key);

// "8D03D30CF9499CF6": how minisign prints a key id.
std::string key_id_text(const KeyId& id);

}  // namespace update::minisign
