// Throw-away certificates for HTTPS servers on loopback: a certificate
// authority and a server certificate it signed for "localhost", 127.0.0.1 and
// ::1. Trust the CA file in the client under test (never in production code).
// Two calls give two unrelated authorities: a client that trusts one rejects
// the server certificate of the other.
#pragma once

#include <filesystem>
#include <string_view>

namespace test_https {

struct TestPki {
  std::filesystem::path ca_cert;      // PEM certificate of the authority
  std::filesystem::path ca_key;       // PEM private key of the authority
  std::filesystem::path server_cert;  // PEM, subject CN=localhost, signed by the authority
  std::filesystem::path server_key;   // PEM private key of the server certificate

  // Writes <name>-ca.pem, <name>-ca-key.pem, <name>-server.pem and
  // <name>-server-key.pem into dir (which must exist). Keys are EC P-256,
  // signatures SHA-256, validity from a day ago to thirty days ahead.
  // Throws std::runtime_error when OpenSSL fails.
  static TestPki create(const std::filesystem::path& dir, std::string_view name = "test");
};

}  // namespace test_https
