// minisign verification against signatures made by the real minisign command.
#include "update/minisign.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include "package_tools.h"
#include "temp_dir.h"

namespace {

using update_test::base64;
using update_test::SigningKey;

// Each test gets two fresh key pairs in its own temporary folder. SigningKey's constructor runs
// the minisign command to make them, and data_ holds control bytes so that signing covers binary
// content.
class MinisignTest : public ::testing::Test {
 protected:
  test_temp::TempDir dir_;
  SigningKey key_{dir_.path() / "key"};
  SigningKey other_{dir_.path() / "other"};
  std::string data_ = "a package\n\x01\x02 with binary bytes";

  // A decoding failure is recorded without stopping the test. The default-constructed PublicKey
  // returned instead makes the later verification fail as well.
  update::minisign::PublicKey public_key(const SigningKey& key) {
    auto decoded = update::minisign::decode_public_key(key.public_key());
    EXPECT_TRUE(decoded) << decoded.error();
    return decoded.value_or(update::minisign::PublicKey{});
  }

  // The .minisig text behind a Base64 signature, and back.
  static std::string decode(const std::string& b64) {
    // Base64 never decodes to more bytes than it has characters, so a buffer as long as the input
    // is enough. The resize then trims it to the length sodium reports.
    std::string out(b64.size(), '\0');
    size_t length = 0;
    sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), b64.data(),
                      b64.size(), nullptr, &length, nullptr, sodium_base64_VARIANT_ORIGINAL);
    out.resize(length);
    return out;
  }
};

TEST_F(MinisignTest, ConfiguredKeyDecodesToTheKeyIdOfItsComment) {
  // The application's own key: Base64 of the key file, 152 characters.
  const std::string configured =
      "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgOEQwM0QzMENGOTQ5OUNGNgpSV1QybkVuNUROTURq"
      "WkJ5Qkw0QnlCeDVqcHhSbHdLUlpHby9rWW01eUtib05JUGJiMGF5NzBmOAo=";
  // The configured key is the Base64 of a whole key file, so its length is fixed at 152
  // characters.
  ASSERT_EQ(configured.size(), 152u);
  const auto key = update::minisign::decode_public_key(configured);
  ASSERT_TRUE(key) << key.error();
  // The key id prints as 16 hex digits, which must equal the id in the key file's own comment
  // line.
  EXPECT_EQ(update::minisign::key_id_text(key->key_id), "8D03D30CF9499CF6");

  // Three inputs are refused: an empty string, text that is not Base64, and Base64 of a key file
  // whose key line is too short to hold a key.
  for (const std::string& bad :
       std::vector<std::string>{"", "not base64!", base64("untrusted comment: x\nRWQ=\n")}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(update::minisign::decode_public_key(bad));
  }
}

TEST_F(MinisignTest, PrehashedAndLegacySignaturesVerify) {
  for (const bool legacy : {false, true}) {
    SCOPED_TRACE(legacy ? "legacy (Ed)" : "prehashed (ED)");
    // The same data is signed once with minisign's "-l" flag and once without, and both signatures
    // must verify.
    const std::string signature = key_.sign(data_, legacy);
    // The algorithm stands first on the signature line: "Ed" or "ED".
    const std::string text = decode(signature);
    // The two characters right after the first newline begin the signature line, so they tell the
    // legacy and prehashed signatures apart.
    EXPECT_EQ(text.substr(text.find('\n') + 1, 2), legacy ? "RW" : "RU");
    const auto verified = update::minisign::verify(data_, signature, public_key(key_));
    EXPECT_TRUE(verified) << verified.error();
  }
}

// Each forged case must fail, with an error that begins with that case's expected text.
TEST_F(MinisignTest, ForgeriesAreRefused) {
  const std::string good = key_.sign(data_);
  const std::string text = decode(good);

  // The trusted comment changed after signing.
  std::string retitled = text;
  // "zeva test" is SigningKey::sign's default trusted comment.
  const auto comment = retitled.find("trusted comment: zeva test");
  ASSERT_NE(comment, std::string::npos);
  // The 26 replaced characters are exactly the found text, so the file keeps its layout. Only the
  // trusted comment changes, and the global signature over it no longer matches.
  retitled.replace(comment, 26, "trusted comment: zeva evil");

  struct Case {
    const char* name;
    std::string data;
    std::string signature;
    update::minisign::PublicKey key;
    std::string error;
  };
  // The other-key case checks only the start of the message, because the full text goes on to name
  // a key.
  const std::vector<Case> cases{
      {"other key", data_, other_.sign(data_), public_key(key_),
       "the package was signed with key "},
      {"tampered file", data_ + "!", good, public_key(key_),
       "the signature does not match the downloaded package"},
      {"legacy, tampered file", data_ + "!", key_.sign(data_, true), public_key(key_),
       "the signature does not match the downloaded package"},
      {"tampered trusted comment", data_, base64(retitled), public_key(key_),
       "the trusted comment of the signature was altered"},
      {"not Base64", data_, "%%%", public_key(key_),
       "the signature could not be decoded from Base64"},
      {"not a signature file", data_, base64("hello\n"), public_key(key_),
       "the signature is not a minisign signature file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto verified = update::minisign::verify(c.data, c.signature, c.key);
    ASSERT_FALSE(verified);
    // starts_with lets an error carry detail after the expected prefix.
    EXPECT_TRUE(verified.error().starts_with(c.error)) << verified.error();
  }
}

}  // namespace
