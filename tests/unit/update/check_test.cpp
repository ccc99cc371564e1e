// The update check against a real HTTPS update server: what each answer
// leads to, in interactive and silent checks.
#include <gtest/gtest.h>

#include "config/config.h"
#include "raw_servers.h"
#include "update_fixture.h"

namespace update_test {
namespace {

// Newlines, quotes and backslashes are escaped as JSON requires, and every other character is
// written as it is, including non-ASCII.
std::string escaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n')
      out += "\\n";
    else if (c == '"' || c == '\\')
      out += std::string("\\") + c;
    else
      out += c;
  }
  return out;
}

// A notice as the page receives it, written out key by key.
std::string notice(const std::string& title, const std::string& text,
                   const char* accept = nullptr) {
  // The keys are written in a fixed order with no spaces, and accept is null when the notice has
  // no button. The expected scripts are compared as whole strings, so order and escaping must
  // match exactly.
  return R"({"title":")" + escaped(title) + R"(","text":")" + escaped(text) + R"(","accept":)" +
         (accept ? "\"" + std::string(accept) + "\"" : std::string("null")) +
         R"(,"route":"/__zeva_update__/install"})";
}

// Each failure notice is this text followed by the check's error message.
const std::string kFailed = "Le serveur des mises à jour ne répond pas : ";
const std::string kUpToDate = "ZEVA Notara est à jour.";

class CheckTest : public UpdateTest {
 protected:
  // flat writes the version, url and signature members without braces, so a case can append more
  // members before manifest wraps them.
  std::string package_url() const { return server_->base_url() + "paquet.tar.gz"; }
  std::string manifest(const std::string& members) const { return "{" + members + "}"; }
  std::string flat(const std::string& version) const {
    return R"("version":")" + version + R"(","url":")" + package_url() +
           R"(","signature":"c2lnbmF0dXJl")";
  }
};

TEST_F(CheckTest, OutcomesOfTheAnswers) {
  // Platform keys in the manifests are built as "linux-" plus this architecture name.
  const std::string arch(config::kUpdateArch);
  struct Case {
    const char* name;
    Answer answer;
    std::optional<std::string> interactive;  // the notice's JSON; none for no notice
    bool silent_notice;                      // the silent check shows the same notice
    std::optional<std::string> url;          // of the stored record
  };
  const std::string newer = "Mise à jour de ZEVA Notara";
  // The running version is 1.1.0, so the same version, an older one and a pre-release of 1.1.0 all
  // count as up to date. Notes are trimmed of Unicode white space at both ends and left out when
  // blank. A leading "v" is dropped from the shown version. The "-tar.gz" platform key wins over
  // the plain key even when it is listed second. Errors give no record and no silent notice.
  const std::vector<Case> cases{
      {"no content", {204, ""}, notice("ZEVA Notara", kUpToDate), false, {}},
      {"same version", {200, manifest(flat("1.1.0"))}, notice("ZEVA Notara", kUpToDate), false, {}},
      {"older version",
       {200, manifest(flat("1.0.9"))},
       notice("ZEVA Notara", kUpToDate),
       false,
       {}},
      {"pre-release of the same version",
       {200, manifest(flat("1.1.0-rc.1"))},
       notice("ZEVA Notara", kUpToDate),
       false,
       {}},
      {"newer, notes trimmed",
       {200, manifest(flat("1.2.0") + R"(,"notes":"\n  Corrections.\nNouveautés  \n\n")")},
       notice(newer,
              "Version 1.2.0 disponible (vous utilisez la 1.1.0).\nCorrections.\nNouveautés\n"
              "Vos documents et vos réglages sont conservés.",
              "Mettre à jour"),
       true,
       package_url()},
      {"newer, notes trimmed of Unicode white space",
       {200, manifest(flat("1.2.0") + R"(,"notes":"\u00a0\u3000Corrections.\u2003\n\u00a0")")},
       notice(newer,
              "Version 1.2.0 disponible (vous utilisez la 1.1.0).\nCorrections.\n"
              "Vos documents et vos réglages sont conservés.",
              "Mettre à jour"),
       true,
       package_url()},
      {"newer, blank notes, valid date",
       {200, manifest(flat("v1.1.1") +
                      R"(,"notes":" \n\u00a0","pub_date":"2025-02-28T09:30:00.5+01:00")")},
       notice(newer,
              "Version 1.1.1 disponible (vous utilisez la 1.1.0).\n"
              "Vos documents et vos réglages sont conservés.",
              "Mettre à jour"),
       true,
       package_url()},
      {"invalid date",
       {200, manifest(flat("1.2.0") + R"(,"pub_date":"2025-02-30T09:30:00Z")")},
       notice("ZEVA Notara",
              kFailed + "invalid value for `pub_date`: \"2025-02-30T09:30:00Z\": the day could "
                        "not be read"),
       false,
       {}},
      {"platform of the bundle kind first",
       {200,
        manifest(R"("version":"2.0.0","platforms":{"linux-)" + arch +
                 R"(":{"url":"https://a.example/short","signature":"c2hvcnQ="},"linux-)" + arch +
                 R"(-tar.gz":{"url":"https://a.example/kind","signature":"a2luZA=="}})")},
       notice(newer,
              "Version 2.0.0 disponible (vous utilisez la 1.1.0).\n"
              "Vos documents et vos réglages sont conservés.",
              "Mettre à jour"),
       true,
       "https://a.example/kind"},
      {"platform of system and architecture alone",
       {200,
        manifest(
            R"("version":"2.0.0","platforms":{"darwin-aarch64-app":{"url":"https://a.example/mac","signature":"bWFj"},"linux-)" +
            arch + R"(":{"url":"https://a.example/short","signature":"c2hvcnQ="}})")},
       notice(newer,
              "Version 2.0.0 disponible (vous utilisez la 1.1.0).\n"
              "Vos documents et vos réglages sont conservés.",
              "Mettre à jour"),
       true,
       "https://a.example/short"},
      {"no platform of this system",
       {200,
        manifest(
            R"("version":"2.0.0","platforms":{"darwin-aarch64":{"url":"https://a.example/mac","signature":"bWFj"}})")},
       notice("ZEVA Notara", kFailed + "the platform `linux-" + arch +
                                 "` was not found on the response `platforms` object"),
       false,
       {}},
      {"missing url",
       {200, manifest(R"("version":"1.2.0","signature":"c2ln")")},
       notice("ZEVA Notara", kFailed + "the `url` field was not set on the updater response"),
       false,
       {}},
      {"missing signature",
       {200, manifest(R"("version":"1.2.0","url":")" + package_url() + "\"")},
       notice("ZEVA Notara", kFailed + "the `signature` field was not set on the updater response"),
       false,
       {}},
      {"server error",
       {500, manifest(flat("1.2.0"))},
       notice("ZEVA Notara", kFailed + "Could not fetch a valid release JSON from the remote"),
       false,
       {}},
      {"not JSON",
       {200, "<html>maintenance</html>", "text/html"},
       notice("ZEVA Notara", kFailed + "Could not fetch a valid release JSON from the remote"),
       false,
       {}},
  };

  for (const Case& c : cases) {
    // Each case runs as both an interactive and a silent check. In the silent run a notice is
    // expected only when silent_notice is set.
    for (const bool interactive : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (interactive ? ", interactive" : ", silent"));
      answer(endpoint_path(), c.answer);
      // Clearing the record and the scripts makes each run show only what this check did.
      pending_.update.reset();
      main_->view.scripts.clear();

      check(interactive);

      std::vector<std::string> expected;
      // script wraps the notice's JSON into the script that the main view receives.
      if (c.interactive && (interactive || c.silent_notice))
        expected.push_back(script(*c.interactive));
      EXPECT_EQ(main_->view.scripts, expected);
      // The local window never receives a script from a check.
      EXPECT_TRUE(local_->view.scripts.empty());
      // A record is stored exactly when the case names a package url.
      ASSERT_EQ(pending_.update.has_value(), c.url.has_value());
      if (c.url) {
        EXPECT_EQ(pending_.update->url, *c.url);
      }
    }
  }
}

TEST_F(CheckTest, RequestAndRecord) {
  // A pre-release newer than 1.1.0 is accepted, and the record keeps the version as written, along
  // with the notes and the pub_date.
  answer(endpoint_path(), {200, manifest(flat("1.3.0-beta.2") +
                                         R"(,"notes":"Notes","pub_date":"2025-03-01T08:00:00Z")")});
  check(false);

  const auto requests = server_->requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].path, endpoint_path());
  EXPECT_EQ(requests[0].headers.find("Accept")->second, "application/json");
  // The User-Agent carries the running version.
  EXPECT_EQ(requests[0].headers.find("User-Agent")->second, "ZEVA-Notara-Desktop-Updater/1.1.0");

  ASSERT_TRUE(pending_.update);
  const update::UpdateRecord& record = *pending_.update;
  EXPECT_EQ(record.version, "1.3.0-beta.2");
  EXPECT_EQ(record.current_version, "1.1.0");
  EXPECT_EQ(record.url, package_url());
  EXPECT_EQ(record.signature, "c2lnbmF0dXJl");
  EXPECT_EQ(record.notes, "Notes");
  EXPECT_EQ(record.pub_date, "2025-03-01T08:00:00Z");
  // The installation gets the settings of the check that found it.
  EXPECT_EQ(record.settings.ca_file, pki_.ca_cert.string());
  EXPECT_EQ(record.settings.time_limit, std::chrono::seconds(25));
}

TEST_F(CheckTest, NoServerAndUnreachableServer) {
  const std::string no_server =
      "Aucun serveur de mises à jour n'est connu de cette application. Connectez-vous à un "
      "serveur ZEVA en https (menu de l'application), puis recommencez.";
  struct Case {
    const char* name;
    std::string build_time;
    std::string active;
    std::string notice_json;
  };
  // There are three ways to be left with no usable server: a build-time server over http, one that
  // is blank once trimmed, and an ftp active server. No request is made, and a silent check shows
  // nothing.
  const std::vector<Case> cases{
      {"http build-time server", "http://localhost:" + std::to_string(server_->port()) + "/", "",
       notice("ZEVA Notara", no_server)},
      {"nothing at all", "  ", "", notice("ZEVA Notara", no_server)},
      {"active server that does not normalise", "", "ftp://zeva.example/",
       notice("ZEVA Notara", no_server)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // value() reaches the settings through the lock's result, so a broken lock would make this
    // line fail at once.
    state_.settings.lock().value()->active = c.active;
    for (const bool interactive : {true, false}) {
      main_->view.scripts.clear();
      auto opts = options();
      // update_server takes the place of the build-time server for this check.
      opts.update_server = c.build_time;
      check(interactive, opts);
      EXPECT_EQ(main_->view.scripts, interactive ? std::vector<std::string>{script(c.notice_json)}
                                                 : std::vector<std::string>{});
    }
  }
  EXPECT_TRUE(server_->requests().empty());
  EXPECT_FALSE(pending_.update);
}

TEST_F(CheckTest, UnreachableServerFailsTheCheckWithTheClientError) {
  // RefusedPort gives an address where connections are refused, so the request fails in the
  // client.
  test_https::RefusedPort refused;
  auto opts = options();
  opts.update_server = refused.base_url();
  check(false, opts);
  EXPECT_TRUE(main_->view.scripts.empty());

  check(true, opts);
  ASSERT_EQ(main_->view.scripts.size(), 1u);
  // The notice's text goes on with the client's own words.
  const std::string head = R"({"title":"ZEVA Notara","text":"Le serveur des mises à jour ne )"
                           R"(répond pas : error sending request for url ()" +
                           refused.base_url() + "api/v1/apps/updates/notara/";
  // script("") with its last two characters cut off is taken as the wrapper before the JSON. The
  // client's message goes on after the URL and is not compared.
  EXPECT_TRUE(
      main_->view.scripts[0].starts_with(script("").substr(0, script("").size() - 2) + head))
      << main_->view.scripts[0];
}

TEST_F(CheckTest, ActiveServerIsAskedWhenNoBuildTimeServerIsSet) {
  answer(endpoint_path(), {204, ""});
  // The canonical address of the active server; its path plays no part.
  state_.settings.lock().value()->active = server_->base_url();
  auto opts = options();
  opts.update_server = "";
  check(true, opts);
  ASSERT_EQ(server_->requests().size(), 1u);
  EXPECT_EQ(server_->requests()[0].path, endpoint_path());
  EXPECT_EQ(main_->view.scripts,
            (std::vector<std::string>{script(notice("ZEVA Notara", kUpToDate))}));
}

TEST_F(CheckTest, UnusablePublicKeyKeepsTheCheckFromStarting) {
  auto opts = options();
  // A public key that is not a minisign Ed25519 key stops the check before any request, and the
  // interactive check reports that it could not start.
  opts.service.public_key = "bm90IGEga2V5";
  check(true, opts);
  EXPECT_EQ(main_->view.scripts,
            (std::vector<std::string>{script(notice(
                "ZEVA Notara",
                "La recherche de mise à jour n'a pas pu démarrer : invalid updater public key: "
                "the public key is not a minisign Ed25519 key"))}));
  EXPECT_TRUE(server_->requests().empty());
}

TEST_F(CheckTest, LaterCheckReplacesTheRecordAndTheBanner) {
  answer(endpoint_path(), {200, manifest(flat("1.2.0"))});
  // The silent check stores 1.2.0, and the interactive check then replaces it with 1.3.0, which
  // leaves two scripts, the second naming 1.3.0.
  check(false);
  answer(endpoint_path(), {200, manifest(flat("1.3.0"))});
  check(true);
  ASSERT_TRUE(pending_.update);
  EXPECT_EQ(pending_.update->version, "1.3.0");
  ASSERT_EQ(main_->view.scripts.size(), 2u);
  EXPECT_NE(main_->view.scripts[1].find("Version 1.3.0 disponible"), std::string::npos);
}

TEST_F(CheckTest, InstallationsThatCannotReplaceThemselvesAskNoServer) {
  answer(endpoint_path(), {200, manifest(flat("1.2.0"))});
  // This program path inside the temporary folder has no installation marker next to it.
  const auto unmarked = dir_.path() / "copie" / "bin" / "zeva-notara";
  std::filesystem::create_directories(unmarked.parent_path());
  struct Case {
    const char* name;
    std::filesystem::path program;
    std::string interactive;  // the menu's check tells this; a silent one nothing
  };
  // A program under /usr/bin counts as installed by the package manager. In both cases nothing is
  // requested, no record is stored, and only the interactive check explains why.
  const std::vector<Case> cases{
      {"installed by the package manager", "/usr/bin/zeva-notara",
       "ZEVA Notara a été installé par le gestionnaire de paquets du système, qui se charge de "
       "ses mises à jour."},
      {"a copy without the installation marker", unmarked,
       "Cette copie de ZEVA Notara ne peut pas se mettre à jour d’elle-même. Pour recevoir les "
       "mises à jour, installez l’application pour votre utilisateur (« make install-user ») ou "
       "installez son paquet Debian."},
  };
  for (const Case& c : cases) {
    for (bool interactive : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (interactive ? ", interactive" : ", silent"));
      main_->view.scripts.clear();
      auto opts = options();
      // Only the program path changes, so the refusal depends on where the program lives and not
      // on the server's answer.
      opts.service.program = c.program;
      check(interactive, opts);

      std::vector<std::string> expected;
      if (interactive) expected.push_back(script(notice("ZEVA Notara", c.interactive)));
      EXPECT_EQ(main_->view.scripts, expected);
      EXPECT_FALSE(pending_.update);
      EXPECT_TRUE(server_->requests().empty());
    }
  }
}

}  // namespace
}  // namespace update_test
