// The release tool on this build: what it publishes is what the program's own
// manifest reader, signature check and extraction accept; what it refuses
// leaves nothing published.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "config/config.h"
#include "files.h"
#include "package_tools.h"
#include "process.h"
#include "temp_dir.h"
#include "update/archive.h"
#include "update/installation.h"
#include "update/manifest.h"
#include "update/minisign.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Test key pair; the refusal case below shows the tool rejects this key for update-flow-current
// unless --public-key names its matching public key.
const std::string kKey = std::string(FLOW_KEY_DIR) + "/test.key";
const std::string kPublicKey = std::string(FLOW_KEY_DIR) + "/test.pub";
const std::string kBase = "https://mises-a-jour.example.org/notara/";

struct ToolRun {
  std::optional<int> status;
  std::string err;
};

// Puts bash and the tool before the caller's arguments and lays the given variables over a copy of
// the current environment, overriding same-named ones; status stays empty when wait_exit reports
// none within 300 seconds, so a check against 0 fails then too.
ToolRun release(const fs::path& root, std::vector<std::string> args, test_process::Env env = {}) {
  args.insert(args.begin(), {"bash", FLOW_RELEASE_TOOL});
  test_process::Env full = test_process::current_env();
  for (auto& [name, value] : env) full[name] = value;
  test_process::Process tool(args, full, root / "release");
  const auto status = tool.wait_exit(300s);
  return {status, tool.err()};
}

TEST(ReleaseTool, PublishesWhatTheProgramAccepts) {
  test_temp::TempDir dir;
  const fs::path out = dir.path() / "publication";
  // Guillemets, a newline, a tab, a quote, a backslash and a control byte, so the manifest's
  // escaping must round-trip each exactly through parse_manifest.
  const std::string notes = "Ligne « un »\n\t\"deux\" \\ fin\x01";
  // The secret key's text from the environment, the version from the project.
  const ToolRun run = release(dir.path(),
                              {FLOW_BUILD_DIR, "-", kBase, out.string(), "--notes", notes,
                               "--component", "update-flow-current", "--public-key", kPublicKey},
                              {{"ZEVA_UPDATE_SECRET_KEY", test_temp::read_file(kKey)}});
  ASSERT_EQ(run.status, 0) << run.err;

  const auto manifest = update::parse_manifest(test_temp::read_file(out / "manifest.json"));
  ASSERT_TRUE(manifest) << manifest.error();
  EXPECT_EQ(manifest->version_text, FLOW_CURRENT_VERSION);
  EXPECT_EQ(manifest->notes, notes);
  EXPECT_TRUE(manifest->pub_date);
  // Found under the first key the program looks up.
  ASSERT_TRUE(manifest->platforms);
  // The arch goes into the key as is, e.g. with x86_64 the key is "linux-x86_64-tar.gz".
  const std::string key = "linux-" + std::string(config::kUpdateArch) + "-tar.gz";
  EXPECT_TRUE(manifest->platforms->contains(key)) << manifest->platforms->dump();
  const auto package = update::package_for(*manifest, config::kUpdateTarget, config::kUpdateArch,
                                           config::kUpdateBundleKind);
  ASSERT_TRUE(package) << package.error();
  const std::string name = "zeva-notara-desktop-" + std::string(FLOW_CURRENT_VERSION) + "-linux-" +
                           std::string(config::kUpdateArch) + ".tar.gz";
  EXPECT_EQ(package->url, kBase + name);

  const std::string bundle = test_temp::read_file(out / name);
  // decode_public_key is given the public key file's text passed through base64, not the raw file.
  const auto public_key =
      update::minisign::decode_public_key(update_test::base64(test_temp::read_file(kPublicKey)));
  ASSERT_TRUE(public_key) << public_key.error();
  // Checks the signature from the manifest entry against the bundle bytes as published, so any
  // change between signing and writing fails here.
  const auto verified = update::minisign::verify(bundle, package->signature, *public_key);
  EXPECT_TRUE(verified) << verified.error();

  const fs::path unpacked = dir.path() / "installation";
  fs::create_directories(unpacked);
  // Extraction uses the program's own reader into an empty folder; the marker and the owner's exec
  // bit must both survive packing.
  const auto extracted = update::extract_package(bundle, unpacked);
  ASSERT_TRUE(extracted) << extracted.error();
  EXPECT_TRUE(update::has_marker(unpacked));
  EXPECT_EQ(test_temp::read_file(unpacked / ".zeva-notara-installation"),
            "org.zeva.notara.desktop\n");
  EXPECT_NE(fs::status(unpacked / "bin" / "zeva-notara").permissions() & fs::perms::owner_exec,
            fs::perms::none);
}

TEST(ReleaseTool, RefusalsPublishNothing) {
  struct Case {
    const char* name;
    std::vector<std::string> args;  // after BUILD_DIR
    std::string error;
  };
  const std::vector<Case> cases{
      {"plain http",
       {kKey, "http://mises-a-jour.example.org/", "OUT"},
       "BASE_URL must be an https address"},
      {"not a version", {kKey, kBase, "OUT", "--version", "1.2"}, "not a version"},
      // Checked against the build's own key, which the test key is not.
      {"key the build does not trust",
       {kKey, kBase, "OUT", "--component", "update-flow-current"},
       "the secret key does not match the public key the application trusts"},
      {"notes that are not UTF-8", {kKey, kBase, "OUT", "--notes", "\xff"}, "not UTF-8"},
      {"missing key", {"/nonexistent/key", kBase, "OUT"}, "cannot read the secret key"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new temporary folder per case, so an output left by one case cannot decide the exists
    // check of another.
    test_temp::TempDir dir;
    const fs::path out = dir.path() / "publication";
    std::vector<std::string> args{FLOW_BUILD_DIR};
    for (const std::string& arg : c.args) args.push_back(arg == "OUT" ? out.string() : arg);
    const ToolRun run = release(dir.path(), args);
    EXPECT_NE(run.status, 0);
    EXPECT_NE(run.err.find(c.error), std::string::npos) << run.err;
    // A refused run must not create the output folder at all, not even partly.
    EXPECT_FALSE(fs::exists(out));
  }
}

}  // namespace
