/*
 * Builds a throw-away certificate authority and a server certificate signed by it, then writes
 * both certificates and both private keys as PEM files. TestPki::create drives the work: make_key
 * yields EC keys, make_certificate fills and signs each X509 (self-signed when given no issuer),
 * and the write_ helpers put each object in its own file. OpenSSL objects and FILE handles are
 * held in unique_ptrs whose deleters call the matching free function, so an exception part way
 * through frees everything made so far. Every OpenSSL failure goes through fail(), which turns the
 * library's error queue into a std::runtime_error.
 */
#include "test_pki.h"

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>

#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace test_https {
namespace {

// Deleter parameterised on the free function itself, so each unique_ptr alias stays stateless and
// holds one pointer; File closes the stream, and with it flushes the PEM text, when it leaves
// scope.
template <auto free_fn>
struct FreeWith {
  template <typename T>
  void operator()(T* pointer) const {
    free_fn(pointer);
  }
};
using Key = std::unique_ptr<EVP_PKEY, FreeWith<EVP_PKEY_free>>;
using Cert = std::unique_ptr<X509, FreeWith<X509_free>>;
using Extension = std::unique_ptr<X509_EXTENSION, FreeWith<X509_EXTENSION_free>>;
using BigNum = std::unique_ptr<BIGNUM, FreeWith<BN_free>>;
using File = std::unique_ptr<FILE, FreeWith<std::fclose>>;

// Reports the oldest queued OpenSSL error and empties the queue, so a later failure is not
// described by an error left over from this one.
[[noreturn]] void fail(const std::string& what) {
  char reason[256] = "";
  ERR_error_string_n(ERR_get_error(), reason, sizeof reason);
  ERR_clear_error();
  throw std::runtime_error("test PKI: " + what + ": " + reason);
}

Key make_key() {
  // EVP_EC_gen builds a key on the named curve in one call.
  Key key(EVP_EC_gen("P-256"));
  if (!key) fail("key generation");
  return key;
}

void add_extension(X509* cert, X509V3_CTX& context, int nid, const char* value) {
  // A null configuration database is fine here because none of the values refers to configuration
  // sections; the extension is appended last (index -1).
  const Extension extension(X509V3_EXT_conf_nid(nullptr, &context, nid, value));
  if (!extension || X509_add_ext(cert, extension.get(), -1) != 1)
    fail("extension " + std::string(value));
}

// A certificate for subject_key named common_name, signed by issuer_key. With
// no issuer certificate it is self-signed: the authority itself.
Cert make_certificate(EVP_PKEY* subject_key, const char* common_name, X509* issuer,
                      EVP_PKEY* issuer_key) {
  Cert cert(X509_new());
  if (!cert) fail("X509_new");
  X509* const x = cert.get();
  const bool is_authority = issuer == nullptr;

  // Random serials: clients that remember certificates must never see two
  // different ones with the same issuer and serial.
  const BigNum serial(BN_new());
  // Draws 63 random bits with no forced top bit, so the serial is below 2^63 and encodes as a
  // positive integer of at most eight bytes.
  if (!serial || BN_rand(serial.get(), 63, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY) != 1 ||
      BN_to_ASN1_INTEGER(serial.get(), X509_get_serialNumber(x)) == nullptr) {
    fail("serial");
  }
  X509_NAME* const name = X509_get_subject_name(x);
  // Version 3 is needed for the extensions added below. Validity runs from 24 hours back, which
  // tolerates clock skew, to 30 days ahead. The issuer name is the subject's own name for the
  // authority and the issuer's subject otherwise.
  if (X509_set_version(x, X509_VERSION_3) != 1 ||
      X509_gmtime_adj(X509_getm_notBefore(x), -24L * 3600) == nullptr ||
      X509_gmtime_adj(X509_getm_notAfter(x), 30L * 24 * 3600) == nullptr ||
      X509_set_pubkey(x, subject_key) != 1 ||
      X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                                 reinterpret_cast<const unsigned char*>("ZEVA tests"), -1, -1,
                                 0) != 1 ||
      X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                 reinterpret_cast<const unsigned char*>(common_name), -1, -1,
                                 0) != 1 ||
      X509_set_issuer_name(x, is_authority ? name : X509_get_subject_name(issuer)) != 1) {
    fail("certificate fields");
  }

  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  // The authority acts as its own issuer; key identifier extensions read the public keys from
  // these two certificates, so both keys must be set before this point.
  X509V3_set_ctx(&context, is_authority ? x : issuer, x, nullptr, nullptr, 0);
  if (is_authority) {
    // CA:TRUE with keyCertSign makes the authority acceptable as a chain anchor; its subject key
    // identifier is what keyid:always on the server certificate copies.
    add_extension(x, context, NID_basic_constraints, "critical,CA:TRUE");
    add_extension(x, context, NID_key_usage, "critical,keyCertSign,cRLSign");
    add_extension(x, context, NID_subject_key_identifier, "hash");
  } else {
    add_extension(x, context, NID_basic_constraints, "critical,CA:FALSE");
    add_extension(x, context, NID_key_usage, "critical,digitalSignature");
    add_extension(x, context, NID_ext_key_usage, "serverAuth");
    add_extension(x, context, NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1,IP:::1");
    add_extension(x, context, NID_subject_key_identifier, "hash");
    add_extension(x, context, NID_authority_key_identifier, "keyid:always");
  }
  // For the authority issuer_key is its own key, which makes the signature self-signed.
  if (X509_sign(x, issuer_key, EVP_sha256()) == 0) fail("signature");
  return cert;
}

File open_for_writing(const std::filesystem::path& path) {
  // Binary mode keeps the PEM bytes as written.
  File file(std::fopen(path.c_str(), "wb"));
  if (!file) throw std::runtime_error("test PKI: cannot write " + path.string());
  return file;
}

void write_certificate(const std::filesystem::path& path, X509* cert) {
  const File file = open_for_writing(path);
  if (PEM_write_X509(file.get(), cert) != 1) fail("writing " + path.string());
}

void write_key(const std::filesystem::path& path, EVP_PKEY* key) {
  const File file = open_for_writing(path);
  // Restricted right after fopen creates the file and before any key bytes are written, so the key
  // never sits in a more widely readable file.
  std::filesystem::permissions(
      path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  if (PEM_write_PrivateKey(file.get(), key, nullptr, nullptr, 0, nullptr, nullptr) != 1) {
    fail("writing " + path.string());
  }
}

}  // namespace

// Both keys and both certificates are built before any file is written, so a failure while
// generating them leaves nothing in dir.
TestPki TestPki::create(const std::filesystem::path& dir, std::string_view name) {
  const std::string prefix(name);
  TestPki pki{
      .ca_cert = dir / (prefix + "-ca.pem"),
      .ca_key = dir / (prefix + "-ca-key.pem"),
      .server_cert = dir / (prefix + "-server.pem"),
      .server_key = dir / (prefix + "-server-key.pem"),
  };
  const std::string authority_name = "ZEVA test authority " + prefix;

  const Key authority_key = make_key();
  const Cert authority =
      make_certificate(authority_key.get(), authority_name.c_str(), nullptr, authority_key.get());
  const Key server_key = make_key();
  const Cert server =
      make_certificate(server_key.get(), "localhost", authority.get(), authority_key.get());

  write_certificate(pki.ca_cert, authority.get());
  write_key(pki.ca_key, authority_key.get());
  write_certificate(pki.server_cert, server.get());
  write_key(pki.server_key, server_key.get());
  return pki;
}

}  // namespace test_https
