// Installation end to end into a temporary installation: download over
// HTTPS, signature, extraction, replacement and the restart request.
#include "update/install.h"

#include <gtest/gtest.h>

#include "package_tools.h"
#include "raw_servers.h"
#include "update_fixture.h"

namespace update_test {
namespace {

namespace fs = std::filesystem;

const std::string kProgress =
    R"({"title":"Mise à jour de ZEVA Notara","text":"Téléchargement et vérification en cours… )"
    R"(L'application redémarrera toute seule.","accept":null,"route":"/__zeva_update__/install"})";

std::string failure(const std::string& error) {
  return R"({"title":"ZEVA Notara","text":"La mise à jour n'a pas pu être installée : )" + error +
         R"(\nL'application actuelle reste en place.","accept":null,)"
         R"("route":"/__zeva_update__/install"})";
}

class InstallTest : public UpdateTest {
 protected:
  InstallTest() {
    fs::create_directories(install_ / "bin");
    write_file(install_ / "bin" / "zeva-notara", "old program");
    write_file(install_ / "old-only.txt", "old");
    fs::permissions(install_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
  }

  update::ServiceSettings service() {
    update::ServiceSettings settings;
    settings.public_key = key_.public_key();
    settings.ca_file = pki_.ca_cert.string();
    settings.installation = update::Installation{install_, "zeva-notara"};
    settings.restart = [this](update::Restart restart) { restarts_.push_back(std::move(restart)); };
    return settings;
  }

  // A record as a check would have stored it.
  void pend(const std::string& url, const std::string& signature,
            std::optional<update::ServiceSettings> settings = std::nullopt) {
    pending_.update = update::UpdateRecord{.version = "1.2.0",
                                           .current_version = "1.1.0",
                                           .url = url,
                                           .signature = signature,
                                           .notes = "",
                                           .pub_date = std::nullopt,
                                           .settings = settings ? *settings : service()};
  }

  void install() {
    update::install_pending_update(context_, pending_);
    app_.drain();
  }

  // The installation folder's files, relative, sorted.
  std::vector<std::string> installed() const {
    std::vector<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(install_))
      if (!entry.is_directory())
        files.push_back(entry.path().lexically_relative(install_).string());
    std::sort(files.begin(), files.end());
    return files;
  }
  // Everything beside the installation folder: no staging folder may remain.
  std::vector<std::string> beside_installation() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(install_.parent_path()))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  void expect_unchanged() {
    EXPECT_EQ(installed(), (std::vector<std::string>{"bin/zeva-notara", "old-only.txt"}));
    EXPECT_EQ(read_file(install_ / "bin" / "zeva-notara"), "old program");
    EXPECT_EQ(beside_installation(), std::vector<std::string>{"zeva-notara"});
    EXPECT_TRUE(restarts_.empty());
  }

  std::string url(const std::string& path) const { return server_->base_url() + path; }

  SigningKey key_{dir_.path() / "key"};
  fs::path install_ = dir_.path() / "opt" / "zeva-notara";
  std::vector<update::Restart> restarts_;
  const std::string package_ = make_tar_gz({
      Entry::dir("./"),
      Entry::file("./bin/zeva-notara", "new program", 0755),
      Entry::file("./share/zeva/notes.txt", "nouveautés"),
      Entry::symlink("./bin/zeva", "zeva-notara"),
  });
};

TEST_F(InstallTest, GoodPackageReplacesTheInstallationAndRestarts) {
  answer("/paquet.tar.gz", {200, package_, "application/gzip"});
  pend(url("paquet.tar.gz"), key_.sign(package_));
  install();

  EXPECT_FALSE(pending_.update);
  EXPECT_EQ(main_->view.scripts, std::vector<std::string>{script(kProgress)});
  EXPECT_EQ(installed(),
            (std::vector<std::string>{"bin/zeva", "bin/zeva-notara", "share/zeva/notes.txt"}));
  EXPECT_EQ(read_file(install_ / "bin" / "zeva-notara"), "new program");
  EXPECT_EQ(fs::status(install_).permissions() & fs::perms::others_read, fs::perms::others_read);
  EXPECT_EQ(beside_installation(), std::vector<std::string>{"zeva-notara"});

  ASSERT_EQ(restarts_.size(), 1u);
  EXPECT_EQ(restarts_[0].program, install_ / "bin" / "zeva-notara");
  ASSERT_FALSE(restarts_[0].argv.empty());
  EXPECT_EQ(restarts_[0].argv[0], (install_ / "bin" / "zeva-notara").string());

  const auto requests = server_->requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].headers.find("Accept")->second, "application/octet-stream");
  EXPECT_EQ(requests[0].headers.find("User-Agent")->second, "ZEVA-Notara-Desktop-Updater/1.1.0");
}

TEST_F(InstallTest, FailuresLeaveTheInstallationInPlace) {
  SigningKey other(dir_.path() / "other");
  const std::string hostile = make_tar_gz({
      Entry::file("bin/zeva-notara", "new program", 0755),
      Entry::symlink("bin/escape", "../../../outside"),
  });
  const std::string without_program = make_tar_gz({Entry::file("bin/other", "x", 0755)});
  answer("/paquet.tar.gz", {200, package_, "application/gzip"});
  answer("/hostile.tar.gz", {200, hostile, "application/gzip"});
  answer("/sans-programme.tar.gz", {200, without_program, "application/gzip"});

  struct Case {
    const char* name;
    std::string url;
    std::string signature;
    std::string error;  // start of the update service's text
  };
  const std::vector<Case> cases{
      {"not found", url("absent.tar.gz"), key_.sign(package_),
       "Download request failed with status: 404"},
      {"other key", url("paquet.tar.gz"), other.sign(package_), "the package was signed with key "},
      {"signature of another file", url("paquet.tar.gz"), key_.sign(hostile),
       "the signature does not match the downloaded package"},
      {"signed hostile archive", url("hostile.tar.gz"), key_.sign(hostile),
       "the update archive holds a link that leaves its folder: bin/escape"},
      {"package without the program", url("sans-programme.tar.gz"), key_.sign(without_program),
       "the update package does not hold the program bin/zeva-notara"},
      {"plain http", "http://localhost:" + std::to_string(server_->port()) + "/paquet.tar.gz",
       key_.sign(package_), "the download URL is not an https URL: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    main_->view.scripts.clear();
    pend(c.url, c.signature);
    install();

    EXPECT_FALSE(pending_.update);
    ASSERT_EQ(main_->view.scripts.size(), 2u);
    EXPECT_EQ(main_->view.scripts[0], script(kProgress));
    const std::string json = failure(c.error);
    const std::string head = script("").substr(0, script("").size() - 2) +
                             json.substr(0, json.find(R"(\nL'application)"));
    EXPECT_TRUE(main_->view.scripts[1].starts_with(head)) << main_->view.scripts[1];
    EXPECT_NE(main_->view.scripts[1].find(R"(\nL'application actuelle reste en place.")"),
              std::string::npos);
    expect_unchanged();
  }
}

TEST_F(InstallTest, NotFoundNamesTheStatusExactly) {
  pend(url("absent.tar.gz"), key_.sign(package_));
  install();
  EXPECT_EQ(main_->view.scripts,
            (std::vector<std::string>{
                script(kProgress), script(failure("Download request failed with status: 404"))}));
}

TEST_F(InstallTest, DownloadOverTheTimeLimitFails) {
  test_https::SilentServer silent;
  auto settings = service();
  settings.time_limit = std::chrono::seconds(1);
  pend(silent.base_url() + "paquet.tar.gz", key_.sign(package_), settings);
  install();
  ASSERT_EQ(main_->view.scripts.size(), 2u);
  EXPECT_NE(main_->view.scripts[1].find("timed out"), std::string::npos) << main_->view.scripts[1];
  expect_unchanged();
}

TEST_F(InstallTest, WithoutRecordNothingHappens) {
  install();
  EXPECT_TRUE(main_->view.scripts.empty());
  EXPECT_TRUE(server_->requests().empty());
  expect_unchanged();
}

TEST_F(InstallTest, UpdateFoundByACheckIsInstalledWithItsSettings) {
  answer("/paquet.tar.gz", {200, package_, "application/gzip"});
  answer(endpoint_path(), {200, R"({"version":"1.2.0","url":")" + url("paquet.tar.gz") +
                                    R"(","signature":")" + key_.sign(package_, true) + "\"}"});
  auto opts = options();
  opts.service = service();
  check(false, opts);
  ASSERT_TRUE(pending_.update);

  // Two acceptances: the first takes the record, the second finds none.
  update::install_pending_update(context_, pending_);
  update::install_pending_update(context_, pending_);
  app_.drain();
  EXPECT_EQ(read_file(install_ / "bin" / "zeva-notara"), "new program");
  EXPECT_EQ(restarts_.size(), 1u);
  EXPECT_EQ(server_->requests().size(), 2u);  // the manifest, then one download
}

}  // namespace
}  // namespace update_test
