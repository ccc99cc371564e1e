// Installation end to end into a temporary installation: download over
// HTTPS, signature, extraction, replacement and the restart request.
#include "update/install.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <map>

#include <gtest/gtest.h>

#include "package_tools.h"
#include "raw_servers.h"
#include "update_fixture.h"

namespace update_test {
namespace {

namespace fs = std::filesystem;

// This exact payload is shown when an installation starts; the tests compare it character for
// character through script(), so any change of wording breaks them.
const std::string kProgress =
    R"({"title":"Mise à jour de ZEVA Notara","text":"Téléchargement et vérification en cours… )"
    R"(L'application redémarrera toute seule.","accept":null,"route":"/__zeva_update__/install"})";

// Builds the expected payload after a failed installation. The error text goes in raw between the
// fixed opening and the "\n" line, and \n stays the two-character JSON escape.
std::string failure(const std::string& error) {
  return R"({"title":"ZEVA Notara","text":"La mise à jour n'a pas pu être installée : )" + error +
         R"(\nL'application actuelle reste en place.","accept":null,)"
         R"("route":"/__zeva_update__/install"})";
}

class InstallTest : public UpdateTest {
 protected:
  // Builds an installation to replace: the program, the marker holding the application id, and
  // old-only.txt. The new package lacks that file, so a replacement must drop it.
  InstallTest() {
    fs::create_directories(install_ / "bin");
    write_file(install_ / "bin" / "zeva-notara", "old program");
    write_file(install_ / "old-only.txt", "old");
    write_file(install_ / ".zeva-notara-installation", "org.zeva.notara.desktop\n");
    // owner_all plus read and search for group and others gives mode 0755, which the success test
    // checks is still readable by others afterwards.
    fs::permissions(install_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
    // Other software beside the installation, which no update may touch.
    fs::create_directories(apps_ / "autre-appli");
    write_file(apps_ / "autre-appli" / "notes.txt", "à garder");
    write_file(apps_ / "lisez-moi.txt", "à garder aussi");
  }

  // The settings of a check made by the program installed at `program`.
  update::ServiceSettings service(std::optional<fs::path> program = std::nullopt) {
    // These are the settings a check would record: key_'s public key for the signature, the test
    // CA for the HTTPS download, and by default the program inside install_.
    update::ServiceSettings settings;
    settings.public_key = key_.public_key();
    settings.ca_file = pki_.ca_cert.string();
    settings.program = program ? *program : install_ / "bin" / "zeva-notara";
    // Restarts are recorded instead of performed, so an empty restarts_ shows that no restart was
    // asked for.
    settings.restart = [this](update::Restart restart) { restarts_.push_back(std::move(restart)); };
    return settings;
  }

  // A record as a check would have stored it.
  void pend(const std::string& url, const std::string& signature,
            std::optional<update::ServiceSettings> settings = std::nullopt) {
    // Stores version 1.2.0 over current 1.1.0 in pending_.update, the record that
    // install_pending_update takes; settings default to service().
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
    // Drains app_ so that work queued by the installation has run before the test looks at
    // scripts, files and restarts.
    app_.drain();
  }

  // A folder's files, relative, sorted.
  static std::vector<std::string> files_of(const fs::path& dir) {
    std::vector<std::string> files;
    // is_directory follows links, so the link bin/zeva to a file is listed while folders are not;
    // sorting makes the comparison independent of iteration order.
    for (const auto& entry : fs::recursive_directory_iterator(dir))
      if (!entry.is_directory()) files.push_back(entry.path().lexically_relative(dir).string());
    std::sort(files.begin(), files.end());
    return files;
  }
  std::vector<std::string> installed() const { return files_of(install_); }
  // Everything beside the installation folder: no staging folder may remain.
  std::vector<std::string> beside_installation() const {
    std::vector<std::string> names;
    // Lists only the top level of apps_: a staging or backup folder left beside the installation
    // would add a name here.
    for (const auto& entry : fs::directory_iterator(apps_))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  void expect_neighbours_kept() const {
    // Exactly the two neighbours and the installation folder itself.
    EXPECT_EQ(beside_installation(),
              (std::vector<std::string>{"autre-appli", "lisez-moi.txt", "zeva-notara"}));
    EXPECT_EQ(read_file(apps_ / "autre-appli" / "notes.txt"), "à garder");
    EXPECT_EQ(read_file(apps_ / "lisez-moi.txt"), "à garder aussi");
  }

  void expect_unchanged() {
    // The old file set, including old-only.txt, the old program text and no restart is what every
    // failing case must leave behind.
    EXPECT_EQ(installed(), (std::vector<std::string>{".zeva-notara-installation", "bin/zeva-notara",
                                                     "old-only.txt"}));
    EXPECT_EQ(read_file(install_ / "bin" / "zeva-notara"), "old program");
    expect_neighbours_kept();
    EXPECT_TRUE(restarts_.empty());
  }

  std::string url(const std::string& path) const { return server_->base_url() + path; }

  SigningKey key_{dir_.path() / "key"};
  fs::path apps_ = dir_.path() / "Applications";
  fs::path install_ = apps_ / "zeva-notara";
  std::vector<update::Restart> restarts_;
  // The new version's package holds the marker, the program at mode 0755, a new file and a
  // relative link that stays inside the folder. It lacks old-only.txt, so success shows the old
  // file gone.
  const std::string package_ = make_tar_gz({
      Entry::dir("./"),
      Entry::file("./.zeva-notara-installation", "org.zeva.notara.desktop\n"),
      Entry::file("./bin/zeva-notara", "new program", 0755),
      Entry::file("./share/zeva/notes.txt", "nouveautés"),
      Entry::symlink("./bin/zeva", "zeva-notara"),
  });
};

TEST_F(InstallTest, GoodPackageReplacesTheInstallationAndRestarts) {
  answer("/paquet.tar.gz", {200, package_, "application/gzip"});
  pend(url("paquet.tar.gz"), key_.sign(package_));
  install();

  // The installation consumes the record rather than leaving it for a second attempt.
  EXPECT_FALSE(pending_.update);
  // On success only the progress payload is shown, with no failure payload after it.
  EXPECT_EQ(main_->view.scripts, std::vector<std::string>{script(kProgress)});
  EXPECT_EQ(installed(), (std::vector<std::string>{".zeva-notara-installation", "bin/zeva",
                                                   "bin/zeva-notara", "share/zeva/notes.txt"}));
  EXPECT_EQ(read_file(install_ / "bin" / "zeva-notara"), "new program");
  // The mode bits of the installation folder survive the replacement; others_read is the bit
  // checked.
  EXPECT_EQ(fs::status(install_).permissions() & fs::perms::others_read, fs::perms::others_read);
  expect_neighbours_kept();

  ASSERT_EQ(restarts_.size(), 1u);
  // The restart targets the same program path, whose content is now the new program.
  EXPECT_EQ(restarts_[0].program, install_ / "bin" / "zeva-notara");

  const auto requests = server_->requests();
  ASSERT_EQ(requests.size(), 1u);
  // The download asks for application/octet-stream, and the User-Agent carries the record's
  // current version, 1.1.0.
  EXPECT_EQ(requests[0].headers.find("Accept")->second, "application/octet-stream");
  EXPECT_EQ(requests[0].headers.find("User-Agent")->second, "ZEVA-Notara-Desktop-Updater/1.1.0");
}

TEST_F(InstallTest, FailuresLeaveTheInstallationInPlace) {
  SigningKey other(dir_.path() / "other");
  // This archive is correctly signed, but its link bin/escape points three levels up, out of the
  // extracted folder. Its entries have no "./" prefix.
  const std::string hostile = make_tar_gz({
      Entry::file("bin/zeva-notara", "new program", 0755),
      Entry::symlink("bin/escape", "../../../outside"),
  });
  // The marker is present, but there is no bin/zeva-notara, only bin/other.
  const std::string without_program =
      make_tar_gz({Entry::file(".zeva-notara-installation", "org.zeva.notara.desktop\n"),
                   Entry::file("bin/other", "x", 0755)});
  // The program is present, but there is no marker file.
  const std::string without_marker = make_tar_gz({Entry::file("bin/zeva-notara", "new", 0755)});
  answer("/paquet.tar.gz", {200, package_, "application/gzip"});
  answer("/hostile.tar.gz", {200, hostile, "application/gzip"});
  answer("/sans-programme.tar.gz", {200, without_program, "application/gzip"});
  answer("/sans-marque.tar.gz", {200, without_marker, "application/gzip"});

  struct Case {
    const char* name;
    std::string url;
    std::string signature;
    std::string error;  // start of the update service's text
  };
  // Each case fails a different way: HTTP status, wrong key, signature of another file, archive
  // content, or a plain http URL to the HTTPS server's port. Only the start of each message is
  // compared, so variable tails such as key names need not be known.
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
      {"package without the installation marker", url("sans-marque.tar.gz"),
       key_.sign(without_marker),
       "the update package does not carry the installation marker .zeva-notara-installation"},
      {"plain http", "http://localhost:" + std::to_string(server_->port()) + "/paquet.tar.gz",
       key_.sign(package_), "the download URL is not an https URL: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared per case so each case sees only its own two payloads. restarts_ is never cleared, so
    // a restart in any case would also fail all later ones.
    main_->view.scripts.clear();
    pend(c.url, c.signature);
    install();

    // The record is gone even after a failure.
    EXPECT_FALSE(pending_.update);
    ASSERT_EQ(main_->view.scripts.size(), 2u);
    EXPECT_EQ(main_->view.scripts[0], script(kProgress));
    const std::string json = failure(c.error);
    // script("") without its last two characters is the text before the payload. Adding the
    // expected JSON up to "\nL'application" gives a prefix that ends with the start of the error.
    const std::string head = script("").substr(0, script("").size() - 2) +
                             json.substr(0, json.find(R"(\nL'application)"));
    EXPECT_TRUE(main_->view.scripts[1].starts_with(head)) << main_->view.scripts[1];
    // The closing sentence is checked separately, since the error's tail between the two parts is
    // not compared.
    EXPECT_NE(main_->view.scripts[1].find(R"(\nL'application actuelle reste en place.")"),
              std::string::npos);
    expect_unchanged();
  }
}

// Unlike the table above, the 404 message is matched whole: nothing follows the status code.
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
  // Uses a one-second limit against test_https::SilentServer; the failure text must contain "timed
  // out", and nothing may change.
  settings.time_limit = std::chrono::seconds(1);
  pend(silent.base_url() + "paquet.tar.gz", key_.sign(package_), settings);
  install();
  ASSERT_EQ(main_->view.scripts.size(), 2u);
  EXPECT_NE(main_->view.scripts[1].find("timed out"), std::string::npos) << main_->view.scripts[1];
  expect_unchanged();
}

TEST_F(InstallTest, WithoutRecordNothingHappens) {
  // With no pend() call, pending_.update is empty: no payload, no HTTP request, nothing changed.
  install();
  EXPECT_TRUE(main_->view.scripts.empty());
  EXPECT_TRUE(server_->requests().empty());
  expect_unchanged();
}

TEST_F(InstallTest, UpdateFoundByACheckIsInstalledWithItsSettings) {
  answer("/paquet.tar.gz", {200, package_, "application/gzip"});
  // The manifest offers version 1.2.0 with the package URL and its signature, so the check finds
  // an update and stores a record.
  answer(endpoint_path(), {200, R"({"version":"1.2.0","url":")" + url("paquet.tar.gz") +
                                    R"(","signature":")" + key_.sign(package_, true) + "\"}"});
  auto opts = options();
  // The check's record carries these settings, so the later install uses the test CA, key_ and the
  // recording restart callback.
  opts.service = service();
  check(false, opts);
  ASSERT_TRUE(pending_.update);

  // Two acceptances: the first takes the record, the second finds none.
  update::install_pending_update(context_, pending_);
  // Both calls run before draining. The second finds pending_.update already taken and does
  // nothing, hence one restart and one download.
  update::install_pending_update(context_, pending_);
  app_.drain();
  EXPECT_EQ(read_file(install_ / "bin" / "zeva-notara"), "new program");
  EXPECT_EQ(restarts_.size(), 1u);
  EXPECT_EQ(server_->requests().size(), 2u);  // the manifest, then one download
}

// Every file under `dir` with its content, links as their target.
std::map<std::string, std::string> snapshot(const fs::path& dir) {
  // Links are recorded by target after "-> " and never followed, other non-files as "/", so any
  // change of content, link or layout shows in a comparison. is_symlink is tested first because
  // is_regular_file follows links.
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    const std::string name = entry.path().lexically_relative(dir).string();
    if (entry.is_symlink())
      files[name] = "-> " + fs::read_symlink(entry.path()).string();
    else if (entry.is_regular_file())
      files[name] = read_file(entry.path());
    else
      files[name] = "/";
  }
  return files;
}

// Each program lies outside a folder that may be replaced. The refusal must come before the
// download and leave both trees and restarts untouched.
TEST_F(InstallTest, FoldersNotOwnedByTheApplicationAreRefusedBeforeAnyDownload) {
  answer("/paquet.tar.gz", {200, package_, "application/gzip"});
  const fs::path home = dir_.path() / "maison";
  // The program dropped into a folder shared with other tools.
  fs::create_directories(home / "Applications" / "bin");
  write_file(home / "Applications" / "bin" / "zeva-notara", "old program");
  write_file(home / "Applications" / "bin" / "autre-outil", "outil");
  fs::create_directories(home / "Applications" / "autre-appli");
  write_file(home / "Applications" / "autre-appli" / "notes.txt", "notes");
  // A folder whose marker is a link to a valid marker elsewhere.
  fs::create_directories(home / "lien" / "bin");
  write_file(home / "lien" / "bin" / "zeva-notara", "old program");
  // The link target is install_'s real marker, so a check that followed links would accept this
  // folder.
  fs::create_symlink(install_ / ".zeva-notara-installation",
                     home / "lien" / ".zeva-notara-installation");
  // A folder marked for another application.
  fs::create_directories(home / "autre" / "bin");
  write_file(home / "autre" / "bin" / "zeva-notara", "old program");
  write_file(home / "autre" / ".zeva-notara-installation", "org.autre.appli\n");
  // A build tree: no bin folder at all.
  fs::create_directories(home / "build" / "src");
  write_file(home / "build" / "src" / "zeva-notara", "old program");

  struct Case {
    const char* name;
    fs::path program;
    std::string error;
  };
  // For the first three cases the error names the folder above bin. For the build tree, which has
  // src instead of bin, it names the whole program path.
  const std::vector<Case> cases{
      {"shared folder", home / "Applications" / "bin" / "zeva-notara",
       "the folder " + (home / "Applications").string() +
           " does not carry the installation marker .zeva-notara-installation"},
      {"marker as a link", home / "lien" / "bin" / "zeva-notara",
       "the folder " + (home / "lien").string() +
           " does not carry the installation marker .zeva-notara-installation"},
      {"marker of another application", home / "autre" / "bin" / "zeva-notara",
       "the folder " + (home / "autre").string() +
           " does not carry the installation marker .zeva-notara-installation"},
      {"no bin folder", home / "build" / "src" / "zeva-notara",
       "the running program is not in the bin folder of an installation: " +
           (home / "build" / "src" / "zeva-notara").string()},
  };
  // Both snapshots are taken once before the loop. apps_ is included because the lien marker
  // points into it, and that marker must stay as it was.
  const auto before = snapshot(home);
  const auto installation_before = snapshot(apps_);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    main_->view.scripts.clear();
    pend(url("paquet.tar.gz"), key_.sign(package_), service(c.program));
    install();
    EXPECT_EQ(main_->view.scripts,
              (std::vector<std::string>{script(kProgress), script(failure(c.error))}));
    EXPECT_TRUE(server_->requests().empty());
    EXPECT_EQ(snapshot(home), before);
    EXPECT_EQ(snapshot(apps_), installation_before);
    EXPECT_TRUE(restarts_.empty());
  }
}

TEST_F(InstallTest, LeftoversOfInterruptedUpdatesAreRemovedAtTheNextCheckOrUpdate) {
  answer("/paquet.tar.gz", {200, package_, "application/gzip"});
  answer(endpoint_path(), {204, ""});
  // What a crash during extraction or after the exchange leaves beside the
  // installation, with neighbours of similar names that are not ours.
  const std::vector<std::string> ours{".zeva-notara.update-a1B2c3", ".zeva-notara.old-Zz9_x0"};
  const std::vector<std::string> theirs{".zeva-notara.update-court", ".zeva-notara.update-1234567",
                                        ".autre.update-abcdef", ".zeva-notara.update-lien01",
                                        ".zeva-notara.update-fichie"};

  enum class Trigger { check, update };
  // Both triggers run over the same setup, and the end of each pass removes what it created so the
  // next pass starts alike.
  for (Trigger trigger : {Trigger::check, Trigger::update}) {
    SCOPED_TRACE(trigger == Trigger::check ? "check" : "update");
    for (const std::string& name : ours) {
      fs::create_directories(apps_ / name / "bin");
      write_file(apps_ / name / "bin" / "zeva-notara", "partial");
    }
    for (const std::string& name : {theirs[0], theirs[1], theirs[2]}) {
      fs::create_directories(apps_ / name);
      write_file(apps_ / name / "garde.txt", "garde");
    }
    // A link to the neighbour autre-appli: removing through it would delete notes.txt, which is
    // checked below.
    fs::create_symlink(apps_ / "autre-appli", apps_ / theirs[3]);
    write_file(apps_ / theirs[4], "un fichier");
    // One held by an update in progress elsewhere.
    const fs::path busy = apps_ / ".zeva-notara.update-occupe";
    fs::create_directories(busy);
    const int busy_fd = ::open(busy.c_str(), O_RDONLY | O_DIRECTORY);
    // An exclusive flock on a read-only directory descriptor, held until the close below; the
    // ASSERT ends the pass if the lock is not taken.
    ASSERT_EQ(::flock(busy_fd, LOCK_EX), 0);

    if (trigger == Trigger::check) {
      auto opts = options();
      opts.service = service();
      // The endpoint answers 204 here, so the check finds no update, yet the leftovers must still
      // go.
      check(false, opts);
    } else {
      pend(url("paquet.tar.gz"), key_.sign(package_));
      install();
      // The installation itself still succeeds despite the leftovers and the locked folder.
      EXPECT_EQ(read_file(install_ / "bin" / "zeva-notara"), "new program");
    }

    for (const std::string& name : ours) EXPECT_FALSE(fs::exists(apps_ / name)) << name;
    for (const std::string& name : {theirs[0], theirs[1], theirs[2]})
      EXPECT_EQ(read_file(apps_ / name / "garde.txt"), "garde") << name;
    EXPECT_TRUE(fs::is_symlink(apps_ / theirs[3]));
    EXPECT_EQ(read_file(apps_ / "autre-appli" / "notes.txt"), "à garder");
    EXPECT_EQ(read_file(apps_ / theirs[4]), "un fichier");
    EXPECT_TRUE(fs::exists(busy));

    ::close(busy_fd);
    // The test removes theirs and the locked folder itself; ours must already be gone.
    for (const std::string& name : theirs) fs::remove_all(apps_ / name);
    fs::remove_all(busy);
    expect_neighbours_kept();
  }
}

}  // namespace
}  // namespace update_test
