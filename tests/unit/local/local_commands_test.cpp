// The local commands through the router, over real settings files in
// temporary directories, the recording web-view fake and HTTPS servers on
// loopback.
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "attention/attention.h"
#include "fake_app.h"
#include "https_server.h"
#include "local/local.h"
#include "local/records.h"
#include "local/text.h"
#include "raw_servers.h"
#include "settings/address.h"
#include "settings/settings.h"
#include "shell/app_state.h"
#include "shell/context.h"
#include "temp_dir.h"
#include "test_pki.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using settings::ServerProfile;
using settings::Settings;

// Page URL of the local screen; as the caller table shows, only this exact page in the settings
// window is let through the router.
constexpr const char* kLocalPage = "zeva-local://app/index.html";
// Body of a healthy discovery endpoint; with backend_reachable true, the probes are expected to
// report backend_ok.
constexpr const char* kDiscoveryOk =
    R"({"service":"zeva-web","reachable":true,"backend_reachable":true})";

// Binary mode keeps the bytes exactly as written, with no newline translation, for the text
// searches on the settings file.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Multibyte units make a cut by bytes instead of characters visible: for example, 80 'é' is 160
// bytes but 80 characters.
std::string utf8_repeat(std::string_view unit, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += unit;
  return out;
}

// Only url, label and last_opened are set; the record test shows the other profile fields dump as
// 0.
ServerProfile profile(std::string url, std::string label = "", uint64_t last_opened = 0) {
  return ServerProfile{
      .url = std::move(url), .label = std::move(label), .last_opened = last_opened};
}

// Keeps the order of the servers as the returned state lists them, since the tests check which
// profile ends up first.
std::vector<std::string> urls_of(const json& state) {
  std::vector<std::string> urls;
  for (const auto& p : state.at("servers")) urls.push_back(p.at("url").get<std::string>());
  return urls;
}

// A value of the type a command declares for an argument.
json valid_value(webview::ArgType type) {
  // Each declared type maps to one well-formed value, and the string is an HTTPS address, so a
  // refusal in the caller test can come only from where the call comes from.
  switch (type) {
    case webview::ArgType::string:
      return "https://a.example/";
    case webview::ArgType::boolean:
      return false;
    case webview::ArgType::number:
      return 0;
    case webview::ArgType::object:
      return json::object();
    case webview::ArgType::array:
      return json::array();
  }
  return nullptr;
}

class LocalCommands : public testing::Test {
 protected:
  // The test PKI is built once per suite on the heap and freed in TearDownTestSuite, the PKI
  // before the directory holding its files.
  static void SetUpTestSuite() {
    pki_dir_ = new test_temp::TempDir();
    pki_ = new test_https::TestPki(test_https::TestPki::create(pki_dir_->path(), "local"));
  }
  static void TearDownTestSuite() {
    delete pki_;
    delete pki_dir_;
  }

  // Starts the application state on `initial`; the directory holds no file yet.
  void start(Settings initial = {}, std::string open_server = "") {
    // start can be called again within a test to begin afresh, replacing state, context, router
    // and auto-open check. The config directory is kept, so an earlier file stays unless the test
    // removes it.
    state_ = std::make_unique<shell::AppState>(config_dir(), std::move(initial));
    context_ = std::make_unique<shell::Context>(shell::Context{app_, *state_, attention_});
    // A fresh router means each start registers the commands on an empty one.
    router_ = webview::CommandRouter();
    local::LocalOptions options;
    // The clients trust the test CA, so the loopback HTTPS servers whose certificates it signs
    // pass TLS checks.
    options.client.ca_file = pki_->ca_cert.string();
    options.open_server = std::move(open_server);
    // register_commands returns the start-up check for automatic opening, kept here so tests can
    // start it and let check_active meet it.
    auto_open_.emplace(local::register_commands(router_, *context_, std::move(options)));
  }

  // Dispatches without running queued tasks.
  std::shared_ptr<fake::RecordingReply> send(const std::string& name, json args = json::object(),
                                             std::string label = "settings",
                                             std::optional<std::string> page = kLocalPage) {
    // The reply records what the command resolves or rejects with; a probing command leaves it not
    // done until app_.drain() runs its queued task.
    auto reply = std::make_shared<fake::RecordingReply>();
    router_.dispatch(webview::CommandCall{.name = name,
                                          .args = std::move(args),
                                          .window_label = std::move(label),
                                          .page_url = std::move(page)},
                     reply);
    return reply;
  }

  std::shared_ptr<fake::RecordingReply> call(const std::string& name, json args = json::object(),
                                             std::string label = "settings",
                                             std::optional<std::string> page = kLocalPage) {
    auto reply = send(name, std::move(args), std::move(label), std::move(page));
    // Running every queued task lets probes and writes finish before the reply is read; a reply
    // still not done after this fails the test.
    app_.drain();
    EXPECT_TRUE(reply->done()) << name;
    return reply;
  }

  json ok(const std::string& name, json args = json::object()) {
    auto reply = call(name, std::move(args));
    // An error fails the test, yet a value is still returned: an empty json when there is none, on
    // which later .at() calls throw and so fail the test.
    EXPECT_FALSE(reply->error()) << name << ": " << reply->error().value_or("");
    return reply->value().value_or(json());
  }

  std::string rejected(const std::string& name, json args = json::object()) {
    auto reply = call(name, std::move(args));
    // A resolved value fails the test; the error text, empty when absent, is returned for
    // comparison with the expected message.
    EXPECT_FALSE(reply->value()) << name << " resolved: " << reply->value().value_or(json());
    return reply->error().value_or("");
  }

  fs::path config_dir() const { return dir_.path() / "config"; }
  // Existence of this path is what shows whether a command wrote anything.
  fs::path settings_file() const { return config_dir() / "desktop-settings.json"; }
  // Reads the live settings through settings_snapshot, so a change whose write failed still shows
  // here.
  Settings in_memory() { return settings::settings_snapshot(state_->settings); }
  // Reads back what was written, to tell a saved change from one kept only in memory.
  Settings on_disk() { return settings::load_settings(config_dir()); }

  // A discovery server that answers like a healthy platform.
  std::unique_ptr<test_https::HttpsServer> platform_server() {
    // Only GET /mobile/setup/ is served, the path the probes request, as the check_active test
    // asserts.
    return std::make_unique<test_https::HttpsServer>(*pki_, [](httplib::Server& http) {
      http.Get("/mobile/setup/", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(kDiscoveryOk, "application/json");
      });
    });
  }

  // The failed-write setup: the temporary file's name is taken by a directory.
  void block_writes() { fs::create_directories(config_dir() / "desktop-settings.json.tmp"); }

  // After this, the tests expect changes to be refused with the settings-unavailable message and
  // desktop_state to report default settings.
  void poison_lock() { state_->settings.lock()->poison(); }

  static test_temp::TempDir* pki_dir_;
  static test_https::TestPki* pki_;

  // Declared before app_ and the state, so it is destroyed after them; each test gets its own
  // directory.
  test_temp::TempDir dir_;
  fake::FakeApp app_;
  attention::Attention attention_;
  std::unique_ptr<shell::AppState> state_;
  std::unique_ptr<shell::Context> context_;
  webview::CommandRouter router_;
  // Optional because start emplaces it only after registering the commands; it stays empty until
  // the first start.
  std::optional<local::AutoOpenCheck> auto_open_;
};

test_temp::TempDir* LocalCommands::pki_dir_ = nullptr;
test_https::TestPki* LocalCommands::pki_ = nullptr;

// ---- Where calls may come from ----

struct Caller {
  // Window label the call claims; the "Settings" case shows it is compared with exact case.
  const char* label;
  // Page URL of the call; nullopt draws the unreadable-window message instead of the reserved one,
  // whatever the label.
  std::optional<std::string> page;
  std::optional<std::string> refusal;  // none: accepted
};

TEST_F(LocalCommands, OnlyTheLocalScreenInTheSettingsWindowMayCall) {
  const std::string reserved = "Commande réservée aux réglages locaux.";
  const std::string unreadable = "Fenêtre locale indisponible.";
  // Only the exact local page in the window labelled settings is accepted. Every other caller gets
  // the same reserved message: other schemes, ports or windows, hosts that contain or extend the
  // local name, a label in another case, and text that is not a URL.
  const Caller callers[] = {
      {"settings", kLocalPage, std::nullopt},
      {"settings", "http://zeva-local.localhost/index.html", reserved},
      {"settings", "https://zeva-local.localhost:8443/", reserved},
      {"main", kLocalPage, reserved},
      {"popup-1", kLocalPage, reserved},
      {"main", "http://zeva-local.localhost/index.html", reserved},
      {"settings", "https://example.org/", reserved},
      {"settings", "https://zeva-local.localhost.example.org/", reserved},
      {"settings", "https://evil.zeva-local.localhost/", reserved},
      {"settings", "file:///zeva-local.localhost/index.html", reserved},
      {"Settings", kLocalPage, reserved},
      {"settings", "pas une adresse", reserved},
      {"settings", std::nullopt, unreadable},
      {"main", std::nullopt, unreadable},
  };
  const Settings initial{
      .active = "https://a.example/", .servers = {profile("https://a.example/")}, .window = {}};
  // An active server and an account server are set, so commands needing them would act if the
  // caller check let them through.
  start(initial, "https://a.example/");
  // Every command the router has, with arguments of the declared types, so
  // that only the caller decides.
  std::vector<std::pair<std::string, json>> commands;
  // The list comes from the router, so a command registered later is covered here with no edit to
  // the test.
  for (const std::string& name : router_.names()) {
    json args = json::object();
    for (const webview::ArgSpec& arg : *router_.args(name)) args[arg.name] = valid_value(arg.type);
    commands.emplace_back(name, std::move(args));
  }
  ASSERT_FALSE(commands.empty());
  // Refused callers try every command. The accepted caller only runs desktop_state, which reads
  // without side effects, so the checks after the loop still hold.
  for (const auto& caller : callers) {
    if (caller.refusal) {
      for (const auto& [name, args] : commands) {
        auto reply = call(name, args, caller.label, caller.page);
        EXPECT_EQ(reply->error(), caller.refusal)
            << name << " from " << caller.label << " " << caller.page.value_or("(none)");
      }
    } else {
      auto reply = call("desktop_state", json::object(), caller.label, caller.page);
      EXPECT_TRUE(reply->value()) << caller.page.value_or("") << ": "
                                  << reply->error().value_or("");
    }
  }
  // Nothing ran: no window, no probe, no write.
  EXPECT_TRUE(app_.created_labels.empty());
  // No file and unchanged memory show that no command body ran for a refused caller.
  EXPECT_FALSE(fs::exists(settings_file()));
  EXPECT_EQ(in_memory(), initial);
}

TEST_F(LocalCommands, ArgumentsAreCheckedBeforeTheCommandRuns) {
  start();
  // Each entry lacks a required argument or gives the wrong type: a number or null for a string, a
  // string for a boolean, a number for the target.
  const std::pair<const char*, json> bad[] = {
      {"probe_server", json::object()},      {"save_server", {{"address", 5}}},
      {"select_server", {{"url", nullptr}}}, {"set_auto_open", {{"enabled", "false"}}},
      {"open_platform", {{"target", 3}}},
  };
  for (const auto& [name, args] : bad) {
    auto reply = call(name, args);
    EXPECT_TRUE(reply->error()) << name;
  }
  EXPECT_FALSE(fs::exists(settings_file()));
  // auto_open still has its default true, so the string "false" changed nothing.
  EXPECT_TRUE(in_memory().auto_open);
}

// ---- desktop_state and the records ----

TEST_F(LocalCommands, DesktopStateReportsTheSettingsAndAHiddenPlatformWindow) {
  start(Settings{.active = "https://a.example/",
                 .auto_open = false,
                 .servers = {ServerProfile{.url = "https://a.example/",
                                           .label = "Équipe",
                                           .last_ok = 10,
                                           .last_latency_ms = 20,
                                           .last_opened = 30}},
                 .window = {}});
  // Stored fields come back as they were, followed by version, os and platform_open, which is
  // false because no window exists yet.
  json state = ok("desktop_state");
  EXPECT_EQ(state, json::parse(R"({"active":"https://a.example/","auto_open":false,
      "servers":[{"url":"https://a.example/","label":"Équipe","last_ok":10,
      "last_latency_ms":20,"last_opened":30}],"version":"1.0.0","os":"Linux",
      "platform_open":false})"));

  webview::WindowSpec hidden;
  hidden.label = "main";
  // The platform window is made directly through the fake, then hidden and minimised;
  // platform_open still turns true, so visibility does not matter.
  auto main = app_.create_window(std::move(hidden));
  ASSERT_TRUE(main);
  app_.fake_window("main")->visible = false;
  app_.fake_window("main")->minimized = true;
  EXPECT_EQ(ok("desktop_state").at("platform_open"), true);

  // The reply itself, not only the record, keeps the documented key order.
  auto reply = call("desktop_state");
  // ordered_value keeps the reply's key order as sent; a plain nlohmann::json object sorts its
  // keys, so only this form can show the order.
  const auto value = reply->ordered_value();
  ASSERT_TRUE(value);
  std::vector<std::string> keys;
  for (const auto& [key, member] : value->items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"active", "auto_open", "servers", "version", "os",
                                            "platform_open"}));
}

TEST(LocalRecords, KeysComeInTheirDocumentedOrder) {
  const Settings s{.active = "https://a.example/",
                   .servers = {ServerProfile{.url = "https://a.example/", .label = "A"}},
                   .window = {}};
  // Comparing dumped text pins down both the key order and the zero fields of a profile given only
  // url and label.
  EXPECT_EQ(
      local::desktop_state(s, true).dump(),
      R"({"active":"https://a.example/","auto_open":true,"servers":[{"url":"https://a.example/",)"
      R"("label":"A","last_ok":0,"last_latency_ms":0,"last_opened":0}],"version":"1.0.0",)"
      R"("os":"Linux","platform_open":true})");
  // Unset diagnostic fields dump as false or 0, and the diagnostic comes before the state in the
  // save reply.
  const probe::Diagnostic d{.url = "https://a.example/", .address_ok = true, .message = "m"};
  EXPECT_TRUE(local::save_reply(d, local::desktop_state(Settings{}, false))
                  .dump()
                  .starts_with(R"({"diagnostic":{"url":"https://a.example/","address_ok":true,)"
                               R"("web_ok":false,"backend_ok":false,"latency_ms":0,"message":"m"},)"
                               R"("state":{"active":"",)"));
  // With no account server, open_server is written as null and ends the record after the last
  // page.
  const std::string info = local::module_info(std::nullopt).dump();
  EXPECT_TRUE(info.starts_with(
      R"({"name":"ZEVA Notara","start":"/notara/","pages":[["home","Mes séances"],)"))
      << info;
  EXPECT_TRUE(info.ends_with(R"(["agenda","Agenda"]],"open_server":null})")) << info;
}

// ---- module_info and open_signup ----

TEST_F(LocalCommands, ModuleInfoListsTheNinePagesAndTheAccountServer) {
  start();
  json info = ok("module_info");
  EXPECT_EQ(info.at("name"), "ZEVA Notara");
  EXPECT_EQ(info.at("start"), "/notara/");
  ASSERT_EQ(info.at("pages").size(), 9u);
  EXPECT_EQ(info.at("pages").front(), json::array({"home", "Mes séances"}));
  EXPECT_EQ(info.at("pages").back(), json::array({"agenda", "Agenda"}));
  EXPECT_TRUE(info.at("open_server").is_null());

  // Surrounding whitespace, a no-break space and a tab included, is trimmed from the account
  // server before it is reported.
  start(Settings{}, " \u00a0https://compte.example/\t");
  EXPECT_EQ(ok("module_info").at("open_server"), "https://compte.example/");
}

TEST_F(LocalCommands, OpenSignupNeedsAnAccountServer) {
  const Settings with_active{.active = "https://compte.example/",
                             .servers = {profile("https://compte.example/")},
                             .window = {}};
  // An empty text and one of only Unicode spaces both mean no account server; signup is refused
  // even though an active server exists, and no window opens.
  for (const char* none : {"", " \t\u3000"}) {
    start(with_active, none);
    EXPECT_EQ(rejected("open_signup"), "Inscription non proposée par cette application.");
    EXPECT_TRUE(app_.created_labels.empty());
  }

  // With an account server but no active server, the refusal is the no-server message instead.
  start(Settings{}, "https://compte.example/");
  EXPECT_EQ(rejected("open_signup"), "Aucun serveur n’est encore configuré.");

  start(with_active, "https://compte.example/");
  EXPECT_TRUE(ok("open_signup").is_null());
  auto* main = app_.fake_window("main");
  ASSERT_NE(main, nullptr);
  // The signup page opens in the main window, on the account server's inscription path with fixed
  // query parameters.
  EXPECT_EQ(main->spec.url, "https://compte.example/inscription/?outil=notara&zeva_app=notara");
}

TEST_F(LocalCommands, OpenPlatformResolvesItsTarget) {
  start(Settings{});
  EXPECT_EQ(rejected("open_platform"), "Aucun serveur n’est encore configuré.");

  start(Settings{
      .active = "https://a.example/", .servers = {profile("https://a.example/")}, .window = {}});
  // Targets match by exact case: "Agenda" is unknown while "agenda" opens later, and the refusal
  // opens no window.
  EXPECT_EQ(rejected("open_platform", {{"target", "Agenda"}}), "Destination inconnue.");
  EXPECT_TRUE(app_.created_labels.empty());
  // A null target opens the start path on the active server, with its query parameter.
  EXPECT_TRUE(ok("open_platform", {{"target", nullptr}}).is_null());
  ASSERT_NE(app_.fake_window("main"), nullptr);
  EXPECT_EQ(app_.fake_window("main")->spec.url, "https://a.example/notara/?zeva_app=notara");
  EXPECT_EQ(ok("desktop_state").at("platform_open"), true);
}

// The launcher hidden behind the platform window cannot have been clicked: its
// late automatic opening leaves the page the user went to.
TEST_F(LocalCommands, OpenPlatformFromTheHiddenLauncherLeavesThePlatformWindowAlone) {
  start(Settings{
      .active = "https://a.example/", .servers = {profile("https://a.example/")}, .window = {}});
  // This settings window is asserted hidden once the platform opens, as happens to the launcher
  // behind it.
  webview::WindowSpec local_spec;
  local_spec.label = "settings";
  ASSERT_TRUE(app_.create_window(std::move(local_spec)));
  ok("open_platform", {{"target", "agenda"}});
  fake::FakeWindow* main = app_.fake_window("main");
  ASSERT_NE(main, nullptr);
  // Stands for the user having moved to the agenda page in the platform window.
  main->view.url = "https://a.example/agenda/?zeva_app=notara";
  ASSERT_FALSE(app_.fake_window("settings")->visible);

  // With the launcher hidden, open_platform still resolves but loads nothing, so the page the user
  // went to stays.
  EXPECT_TRUE(ok("open_platform", {{"target", "home"}}).is_null());
  EXPECT_TRUE(main->view.loads.empty());

  // Shown again, the launcher's button does what it says.
  app_.fake_window("settings")->visible = true;
  EXPECT_TRUE(ok("open_platform", {{"target", "home"}}).is_null());
  // Once the launcher is visible, the call loads the start path, without the query parameter the
  // first opening carried.
  EXPECT_EQ(main->view.loads, std::vector<std::string>{"https://a.example/notara/"});
}

// ---- Changes made without a probe ----

TEST_F(LocalCommands, SelectServerAcceptsAnyFormOfAStoredServer) {
  const Settings initial{
      .active = "https://a.example/",
      .servers = {profile("https://a.example/"), profile("https://b.example:8443/")},
      .window = {}};
  struct Case {
    const char* typed;
    std::optional<std::string> active;  // none: rejected with `error`
    const char* error = "";
  };
  // Matching uses the normalised address, so case, a missing scheme, the default port 443 and any
  // path are folded away. A different port is another server: b.example without 8443 is unknown.
  const Case cases[] = {
      {"  HTTPS://B.Example:8443/quelque/part ", "https://b.example:8443/"},
      {"a.example", "https://a.example/"},
      {"https://A.EXAMPLE:443/notara/", "https://a.example/"},
      {"https://b.example/", std::nullopt, "Serveur inconnu sur ce poste."},
      {"https://c.example/", std::nullopt, "Serveur inconnu sur ce poste."},
      {"http://a.example/", std::nullopt,
       "Utilisez une adresse HTTPS sans identifiant, paramètre ni fragment."},
      {"https://", std::nullopt, "Adresse de serveur invalide."},
      {"   ", std::nullopt, "Indiquez l’adresse Web de votre institution."},
  };
  for (const auto& c : cases) {
    // Each case starts with no file, so the no-write check for refused cases means something.
    fs::remove_all(config_dir());
    start(initial);
    if (c.active) {
      EXPECT_EQ(ok("select_server", {{"url", c.typed}}).at("active"), *c.active) << c.typed;
      EXPECT_EQ(on_disk().active, *c.active) << c.typed;
    } else {
      EXPECT_EQ(rejected("select_server", {{"url", c.typed}}), c.error) << c.typed;
      // A refused selection leaves memory unchanged and writes nothing.
      EXPECT_EQ(in_memory(), initial) << c.typed;
      EXPECT_FALSE(fs::exists(settings_file())) << c.typed;
    }
  }
}

TEST_F(LocalCommands, RemoveServerPicksTheFirstRemainingProfile) {
  const auto a = profile("https://a.example/"), b = profile("https://b.example/"),
             c = profile("https://c.example/");
  struct Case {
    const char* name;
    Settings initial;
    const char* url;
    std::vector<std::string> remaining;
    std::string active;
  };
  // Removing the active server makes the first remaining profile active; removing the last one
  // leaves active empty. An unknown address removes nothing, yet the file still ends up holding
  // both profiles.
  const Case cases[] = {
      {"active in the middle",
       {.active = b.url, .servers = {a, b, c}, .window = {}},
       "https://b.example/",
       {a.url, c.url},
       a.url},
      {"non-canonical form",
       {.active = a.url, .servers = {a, b}, .window = {}},
       " HTTPS://A.example:443/x",
       {b.url},
       b.url},
      {"not the active one",
       {.active = c.url, .servers = {a, b, c}, .window = {}},
       "https://a.example/",
       {b.url, c.url},
       c.url},
      {"the last one",
       {.active = a.url, .servers = {a}, .window = {}},
       "https://a.example/",
       {},
       ""},
      {"unknown: nothing removed",
       {.active = a.url, .servers = {a, b}, .window = {}},
       "https://z.example/",
       {a.url, b.url},
       a.url},
      // A text normalize_address refuses is matched exactly as received.
      {"raw key",
       {.active = "http://old.example/",
        .servers = {profile("http://old.example/"), a},
        .window = {}},
       "http://old.example/",
       {a.url},
       a.url},
  };
  // The directory is not cleared between cases, so each on-disk check relies on this call having
  // written its own result over the previous case's file.
  for (const auto& c : cases) {
    start(c.initial);
    json state = ok("remove_server", {{"url", c.url}});
    EXPECT_EQ(urls_of(state), c.remaining) << c.name;
    EXPECT_EQ(state.at("active"), c.active) << c.name;
    const Settings saved = on_disk();
    EXPECT_EQ(saved.active, c.active) << c.name;
    EXPECT_EQ(saved.servers.size(), c.remaining.size()) << c.name;
  }
}

TEST_F(LocalCommands, SetAutoOpenIsWrittenToTheFile) {
  start();
  EXPECT_EQ(ok("set_auto_open", {{"enabled", false}}).at("auto_open"), false);
  // Searches the raw text, key and value with one space after the colon, so the test is tied to
  // the file's pretty-printed layout.
  EXPECT_NE(read_file(settings_file()).find("\"auto_open\": false"), std::string::npos);
  EXPECT_EQ(ok("set_auto_open", {{"enabled", true}}).at("auto_open"), true);
  EXPECT_NE(read_file(settings_file()).find("\"auto_open\": true"), std::string::npos);
  EXPECT_TRUE(on_disk().auto_open);
}

TEST_F(LocalCommands, AFailedWriteIsReportedAndTheChangeStaysInMemory) {
  const Settings initial{.active = "https://a.example/",
                         .servers = {profile("https://a.example/"), profile("https://b.example/")},
                         .window = {}};
  struct Case {
    const char* name;
    json args;
    std::function<void(const Settings&)> check;
  };
  // One case per changing command, each with the change it must leave in memory though writing the
  // file fails.
  const Case cases[] = {
      {"set_auto_open", {{"enabled", false}}, [](const Settings& s) { EXPECT_FALSE(s.auto_open); }},
      {"select_server",
       {{"url", "b.example"}},
       [](const Settings& s) { EXPECT_EQ(s.active, "https://b.example/"); }},
      {"remove_server",
       {{"url", "https://a.example/"}},
       [](const Settings& s) {
         EXPECT_EQ(s.active, "https://b.example/");
         EXPECT_EQ(s.servers.size(), 1u);
       }},
  };
  for (const auto& c : cases) {
    fs::remove_all(config_dir());
    start(initial);
    block_writes();
    EXPECT_EQ(rejected(c.name, c.args), "Configuration non enregistrable.") << c.name;
    SCOPED_TRACE(c.name);
    c.check(in_memory());
    // The settings file never appears: the failed write leaves nothing in its place.
    EXPECT_FALSE(fs::exists(settings_file()));
  }
}

TEST_F(LocalCommands, ABrokenLockRefusesChangesAndReportsDefaults) {
  start(Settings{.active = "https://a.example/",
                 .auto_open = false,
                 .servers = {profile("https://a.example/")},
                 .window = {}});
  poison_lock();
  // desktop_state still resolves under a broken lock, but with defaults rather than the stored
  // false auto_open and a.example server.
  json state = ok("desktop_state");
  EXPECT_EQ(state.at("active"), "");
  EXPECT_EQ(state.at("auto_open"), true);
  EXPECT_TRUE(state.at("servers").empty());
  for (const auto& [name, args] :
       std::vector<std::pair<std::string, json>>{{"select_server", {{"url", "https://a.example/"}}},
                                                 {"remove_server", {{"url", "https://a.example/"}}},
                                                 {"set_auto_open", {{"enabled", true}}}}) {
    EXPECT_EQ(rejected(name, args), "Réglages indisponibles.") << name;
  }
  EXPECT_FALSE(fs::exists(settings_file()));
}

// ---- Labels ----

TEST(LocalLabels, TrimmedCutToSixtyCharactersOrTheDefault) {
  // The default label is the host, with the port only when it is not the default one, as the two
  // addresses show.
  const url::Url plain = *settings::normalize_address("https://a.example/");
  const url::Url ported = *settings::normalize_address("https://a.example:8443/");
  const std::string e60 = utf8_repeat("é", 60);
  struct Case {
    std::string typed;
    const url::Url& address;
    std::string label;
  };
  // Labels are trimmed of Unicode whitespace and fall back to the host and port when empty. They
  // are cut at 60 characters counted as code points, not bytes: 61 emoji of 4 bytes each keep 60,
  // and 'a' followed by 70 euro signs keeps 'a' and 59.
  const Case cases[] = {
      {"  Mon institution \t", plain, "Mon institution"},
      {"\u00a0\u3000Mairie\u2003\n", plain, "Mairie"},
      {"", plain, "a.example"},
      {"   ", ported, "a.example:8443"},
      {"\u00a0\u2028\u3000", plain, "a.example"},
      {std::string(80, 'x'), plain, std::string(60, 'x')},
      {utf8_repeat("é", 80), plain, e60},
      {utf8_repeat("😀", 61), plain, utf8_repeat("😀", 60)},
      {"a" + utf8_repeat("€", 70), plain, "a" + utf8_repeat("€", 59)},
      // Trimming comes before the cut: leading spaces do not count.
      {std::string(10, ' ') + std::string(60, 'y') + "z", plain, std::string(60, 'y')},
  };
  for (const auto& c : cases)
    EXPECT_EQ(local::profile_label(c.typed, c.address), c.label) << c.typed;
}

// ---- Commands that probe a server ----

TEST_F(LocalCommands, ProbeCommandsRunAsTasks) {
  auto server = platform_server();
  start(Settings{
      .active = server->base_url(), .servers = {profile(server->base_url())}, .window = {}});
  // send does not drain, so all three commands are dispatched before any queued task runs.
  auto checked = send("check_active");
  auto probed = send("probe_server", {{"address", server->base_url()}});
  auto saved = send("save_server", {{"address", server->base_url()}});
  // All three are in flight at once; none has touched the network yet.
  EXPECT_FALSE(checked->done());
  EXPECT_FALSE(probed->done());
  EXPECT_FALSE(saved->done());
  EXPECT_TRUE(server->requests().empty());
  app_.drain();
  EXPECT_EQ(checked->value().value_or(json()).at("backend_ok"), true);
  EXPECT_EQ(probed->value().value_or(json()).at("backend_ok"), true);
  EXPECT_EQ(saved->value().value_or(json()).at("diagnostic").at("backend_ok"), true);
  // One request per command: each probes on its own.
  EXPECT_EQ(server->requests().size(), 3u);
}

TEST_F(LocalCommands, ProbeServerResolvesEvenForABadAddressAndStoresNothing) {
  start();
  // A malformed address still resolves, with address_ok false and the refusal text as message,
  // rather than rejecting the call.
  json d = ok("probe_server", {{"address", "http://x"}});
  EXPECT_EQ(d, json::parse(R"({"url":"http://x","address_ok":false,"web_ok":false,
      "backend_ok":false,"latency_ms":0,
      "message":"Utilisez une adresse HTTPS sans identifiant, paramètre ni fragment."})"));

  auto server = platform_server();
  // Leading spaces and a path are dropped: the diagnostic's url is the server's base URL.
  d = ok("probe_server", {{"address", "  " + server->base_url() + "chemin/"}});
  EXPECT_EQ(d.at("url"), server->base_url());
  EXPECT_EQ(d.at("backend_ok"), true);
  // The message embeds the measured latency, so the expected text is built from latency_ms.
  EXPECT_EQ(d.at("message"),
            "Connexion vérifiée en " + std::to_string(d.at("latency_ms").get<uint64_t>()) + " ms.");
  EXPECT_FALSE(fs::exists(settings_file()));
  EXPECT_TRUE(in_memory().servers.empty());
}

TEST_F(LocalCommands, CheckActiveRecordsOnlyASuccess) {
  start();
  EXPECT_EQ(rejected("check_active"), "Aucun serveur n’est encore configuré.");

  // With the active address on the RefusedPort port, the check resolves with web_ok false and
  // latency 0 rather than rejecting.
  test_https::RefusedPort refused;
  const std::string down = "https://127.0.0.1:" + std::to_string(refused.port()) + "/";
  start(Settings{.active = down, .servers = {profile(down)}, .window = {}});
  json d = ok("check_active");
  EXPECT_EQ(d.at("address_ok"), true);
  EXPECT_EQ(d.at("web_ok"), false);
  EXPECT_EQ(d.at("latency_ms"), 0);
  EXPECT_EQ(d.at("message"),
            "Serveur injoignable. Vérifiez l’adresse et votre connexion Internet.");
  // A failed check records nothing: last_ok stays 0 and no file is written.
  EXPECT_EQ(in_memory().servers.at(0).last_ok, 0u);
  EXPECT_FALSE(fs::exists(settings_file()));

  auto server = platform_server();
  const std::string up = server->base_url();
  // The active server is second, so the test shows the success is recorded on the matching
  // profile, not on the first.
  start(Settings{
      .active = up, .servers = {profile("https://other.example/"), profile(up)}, .window = {}});
  // Taken before the check, so the recorded last_ok can be bounded from below.
  const uint64_t before = settings::unix_now();
  d = ok("check_active");
  ASSERT_EQ(d.at("backend_ok"), true);
  EXPECT_EQ(server->requests().at(0).path, "/mobile/setup/");
  const Settings saved = on_disk();
  ASSERT_EQ(saved.servers.size(), 2u);
  EXPECT_EQ(saved.servers[0].last_ok, 0u);
  EXPECT_GE(saved.servers[1].last_ok, before);
  EXPECT_EQ(saved.servers[1].last_latency_ms, d.at("latency_ms").get<uint64_t>());
}

TEST_F(LocalCommands, CheckActiveSkipsRecordingWhenTheLockBreaksDuringTheProbe) {
  auto server = platform_server();
  start(Settings{
      .active = server->base_url(), .servers = {profile(server->base_url())}, .window = {}});
  // The lock is poisoned after dispatch and before the queued probe runs, so the result is reached
  // with a broken lock.
  auto reply = send("check_active");
  poison_lock();
  app_.drain();
  // The check still resolves with its result, but recording is skipped and nothing is written.
  EXPECT_EQ(reply->value().value_or(json()).at("backend_ok"), true);
  EXPECT_FALSE(fs::exists(settings_file()));
}

TEST_F(LocalCommands, SaveServerStoresACheckedServerFirstAndActive) {
  auto server = platform_server();
  const std::string url = server->base_url();  // https://localhost:PORT/
  const std::string port = std::to_string(server->port());
  start(Settings{.active = "https://a.example/",
                 .servers = {profile("https://a.example/", "A", 5), profile(url, "Ancien", 777),
                             profile("https://b.example/", "B")},
                 .window = {}});
  const uint64_t before = settings::unix_now();
  // An uppercase form with a path normalises to the existing profile's url, so that profile is
  // replaced and moved to the front rather than added again.
  json reply = ok("save_server", {{"address", "HTTPS://LOCALHOST:" + port + "/notara/"},
                                  {"label", "  Nouveau  "}});
  EXPECT_EQ(reply.at("diagnostic").at("url"), url);
  EXPECT_EQ(reply.at("diagnostic").at("backend_ok"), true);
  json state = reply.at("state");
  EXPECT_EQ(state.at("active"), url);
  EXPECT_EQ(urls_of(state),
            (std::vector<std::string>{url, "https://a.example/", "https://b.example/"}));

  const Settings saved = on_disk();
  EXPECT_EQ(saved.active, url);
  const ServerProfile& first = saved.servers.at(0);
  EXPECT_EQ(first.label, "Nouveau");
  EXPECT_EQ(first.last_opened, 777u);  // kept from the earlier profile
  EXPECT_GE(first.last_ok, before);
  EXPECT_EQ(first.last_latency_ms, reply.at("diagnostic").at("latency_ms").get<uint64_t>());
  // The other profiles keep their own fields and their order after the moved one.
  EXPECT_EQ(saved.servers.at(1).last_opened, 5u);

  // A label of spaces (null counts as none too) gives the default label.
  for (const json& label : {json(" \u00a0 "), json(nullptr)}) {
    state = ok("save_server", {{"address", url}, {"label", label}}).at("state");
    EXPECT_EQ(state.at("servers").at(0).at("label"), "localhost:" + port);
    // Saving the same server again keeps three profiles: no duplicate is added.
    EXPECT_EQ(state.at("servers").size(), 3u);
  }
  // An 80-character label with multibyte characters is cut to 60 characters.
  state =
      ok("save_server", {{"address", url}, {"label", utf8_repeat("ç", 40) + utf8_repeat("€", 40)}})
          .at("state");
  // 40 'ç' and 40 '€' make 80 characters; the 60-character cut keeps all 'ç' and 20 euro signs.
  EXPECT_EQ(state.at("servers").at(0).at("label"), utf8_repeat("ç", 40) + utf8_repeat("€", 20));
  EXPECT_EQ(on_disk().servers.at(0).label, utf8_repeat("ç", 40) + utf8_repeat("€", 20));
}

TEST_F(LocalCommands, SaveServerKeepsTwelveProfiles) {
  auto server = platform_server();
  Settings initial;
  for (int i = 1; i <= 12; ++i)
    initial.servers.push_back(profile("https://s" + std::to_string(i) + ".example/"));
  initial.active = initial.servers[0].url;
  start(initial);
  // A thirteenth server goes first and the last profile is dropped, so s12 is gone and s11 ends
  // the list of twelve.
  json state = ok("save_server", {{"address", server->base_url()}}).at("state");
  const auto urls = urls_of(state);
  ASSERT_EQ(urls.size(), 12u);
  EXPECT_EQ(urls.front(), server->base_url());
  EXPECT_EQ(urls.back(), "https://s11.example/");
  EXPECT_EQ(on_disk().servers.size(), 12u);
}

TEST_F(LocalCommands, SaveServerFailures) {
  auto server = platform_server();
  test_https::RefusedPort refused;
  const std::string down = "https://127.0.0.1:" + std::to_string(refused.port()) + "/";
  const Settings initial{.active = "https://a.example/",
                         .auto_open = false,
                         .servers = {profile("https://a.example/", "A")},
                         .window = {}};

  // Unreachable: resolved with the failing diagnostic and the unchanged state.
  start(initial);
  json before = ok("desktop_state");
  json reply = ok("save_server", {{"address", down}, {"label", "Hors ligne"}});
  EXPECT_EQ(reply.at("diagnostic").at("address_ok"), true);
  EXPECT_EQ(reply.at("diagnostic").at("web_ok"), false);
  EXPECT_EQ(reply.at("diagnostic").at("backend_ok"), false);
  // The returned state equals the one read before, so a failed probe changes nothing.
  EXPECT_EQ(reply.at("state"), before);
  EXPECT_EQ(in_memory(), initial);
  EXPECT_FALSE(fs::exists(settings_file()));

  // An address that does not normalise is rejected before any probe.
  EXPECT_EQ(rejected("save_server", {{"address", "https://a.example/?x=1"}}),
            "Utilisez une adresse HTTPS sans identifiant, paramètre ni fragment.");

  // The file cannot be written: rejected, the new profile stays in memory.
  start(initial);
  block_writes();
  EXPECT_EQ(rejected("save_server", {{"address", server->base_url()}}),
            "Configuration non enregistrable.");
  // The new profile sits in memory, active, beside the old one though the write failed.
  EXPECT_EQ(in_memory().active, server->base_url());
  EXPECT_EQ(in_memory().servers.size(), 2u);
  // Clears the blocking folder, so the next case starts from an empty configuration directory.
  fs::remove_all(config_dir());

  // Broken lock: a successful check is refused, a failed one reports defaults.
  start(initial);
  poison_lock();
  EXPECT_EQ(rejected("save_server", {{"address", server->base_url()}}), "Réglages indisponibles.");
  // A failed probe needs no change, so it still resolves, but its state is built from defaults.
  reply = ok("save_server", {{"address", down}});
  EXPECT_EQ(reply.at("state").at("active"), "");
  EXPECT_EQ(reply.at("state").at("auto_open"), true);
  EXPECT_FALSE(fs::exists(settings_file()));
}

TEST_F(LocalCommands, TwoSavesInFlightBothSucceedInTheOrderTheyFinish) {
  auto first = platform_server();
  auto second = platform_server();
  start();
  // Both are dispatched before either runs. Each save puts its server first, so Second, which
  // finishes last, ends first and active.
  auto a = send("save_server", {{"address", first->base_url()}, {"label", "Premier"}});
  auto b = send("save_server", {{"address", second->base_url()}, {"label", "Second"}});
  app_.drain();
  ASSERT_TRUE(a->value() && b->value());
  const Settings saved = on_disk();
  ASSERT_EQ(saved.servers.size(), 2u);
  EXPECT_EQ(saved.servers[0].label, "Second");
  EXPECT_EQ(saved.servers[1].label, "Premier");
  EXPECT_EQ(saved.active, second->base_url());
}

// The settings lock is free while the server answers: the server's handler
// takes it itself. A command holding it across the probe would make this
// handler wait until the probe's time limit, and the check would fail.
TEST_F(LocalCommands, NoLockIsHeldWhileAServerIsChecked) {
  // Atomic because the handler runs on the server's thread while the test reads the count
  // afterwards.
  std::atomic<int> locked_during_probe = 0;
  test_https::HttpsServer server(*pki_, [&](httplib::Server& http) {
    http.Get("/mobile/setup/", [&](const httplib::Request&, httplib::Response& res) {
      // Counts each time the handler's thread gets the lock; three commands must give three.
      if (auto guard = state_->settings.lock()) ++locked_during_probe;
      res.set_content(kDiscoveryOk, "application/json");
    });
  });
  start(
      Settings{.active = server.base_url(), .servers = {profile(server.base_url())}, .window = {}});
  const json address = {{"address", server.base_url()}};
  for (const auto& [name, args] : std::vector<std::pair<std::string, json>>{
           {"check_active", json::object()}, {"probe_server", address}, {"save_server", address}}) {
    json d = ok(name, args);
    // save_server nests the diagnostic; check_active and probe_server return it directly.
    if (d.contains("diagnostic")) d = d.at("diagnostic");
    EXPECT_EQ(d.at("backend_ok"), true) << name;
  }
  EXPECT_EQ(locked_during_probe, 3);
}

// ---- The check begun at start-up for the automatic opening ----

Settings auto_opening(const std::string& url, bool auto_open = true) {
  return Settings{.active = url, .auto_open = auto_open, .servers = {profile(url)}, .window = {}};
}

TEST_F(LocalCommands, TheFirstCheckActiveTakesTheCheckBegunAtStartUp) {
  auto server = platform_server();
  start(auto_opening(server->base_url()));
  const uint64_t before = settings::unix_now();
  // start() begins the probe and returns the address it checks; a second call returns nothing.
  ASSERT_EQ(auto_open_->start().value().href(), server->base_url());
  EXPECT_FALSE(auto_open_->start()) << "a second start";
  // The start-up probe is one queued task.
  EXPECT_EQ(app_.queued_tasks(), 1u);

  // Asked while the check runs: answered when it ends, with no probe of its own.
  auto first = send("check_active");
  EXPECT_FALSE(first->done());
  // No second task is queued: the command waits on the start-up check instead.
  EXPECT_EQ(app_.queued_tasks(), 1u);
  app_.drain();
  ASSERT_TRUE(first->value()) << first->error().value_or("");
  EXPECT_EQ(first->value()->at("backend_ok"), true);
  // One request reached the server, shared by the start-up check and the command.
  EXPECT_EQ(server->requests().size(), 1u);
  // Recorded once, like any successful check_active.
  EXPECT_GE(on_disk().servers.at(0).last_ok, before);
  EXPECT_EQ(on_disk().servers.at(0).last_latency_ms, first->value()->at("latency_ms"));

  // Later checks (the screen's retries, "Réessayer") probe again.
  EXPECT_EQ(ok("check_active").at("backend_ok"), true);
  // The second check_active made its own request.
  EXPECT_EQ(server->requests().size(), 2u);
}

TEST_F(LocalCommands, ACheckThatEndedBeforeTheScreenAskedIsAnsweredAtOnce) {
  test_https::RefusedPort refused;
  const std::string down = "https://127.0.0.1:" + std::to_string(refused.port()) + "/";
  start(auto_opening(down));
  // Draining before the screen asks lets the start-up check finish first.
  ASSERT_TRUE(auto_open_->start());
  app_.drain();

  auto reply = send("check_active");
  // Done without draining: the finished result is handed over at once and nothing is queued.
  ASSERT_TRUE(reply->done());
  EXPECT_EQ(reply->value().value_or(json()).at("message"),
            "Serveur injoignable. Vérifiez l’adresse et votre connexion Internet.");
  EXPECT_EQ(app_.queued_tasks(), 0u);
  // The failed start-up check was not recorded.
  EXPECT_FALSE(fs::exists(settings_file()));
}

TEST_F(LocalCommands, NoCheckAtStartUpWithoutAutomaticOpeningOrActiveServer) {
  auto server = platform_server();
  start(auto_opening(server->base_url(), false));
  // With auto_open false, or with no active server, start() returns nothing and no probe reaches
  // the server.
  EXPECT_FALSE(auto_open_->start());
  start(Settings{});
  EXPECT_FALSE(auto_open_->start());
  app_.drain();
  EXPECT_TRUE(server->requests().empty());
}

TEST_F(LocalCommands, AnotherServerMadeActiveMeanwhileIsCheckedAfresh) {
  auto first = platform_server();
  auto second = platform_server();
  Settings initial = auto_opening(first->base_url());
  initial.servers.push_back(profile(second->base_url()));
  start(initial);
  ASSERT_TRUE(auto_open_->start());
  // With another server active, the start-up result for the first one no longer answers
  // check_active.
  ok("select_server", {{"url", second->base_url()}});

  json d = ok("check_active");
  EXPECT_EQ(d.at("url"), second->base_url());
  // The first server got only the start-up probe; the second got its own.
  EXPECT_EQ(first->requests().size(), 1u);
  EXPECT_EQ(second->requests().size(), 1u);
  // Only the screen's first check could take it: back on the first server,
  // the check probes again.
  ok("select_server", {{"url", first->base_url()}});
  // Back on the first server, the check is not answered from the start-up result: it stays pending
  // until drained and makes a second request.
  auto again = send("check_active");
  EXPECT_FALSE(again->done());
  app_.drain();
  EXPECT_TRUE(again->value());
  EXPECT_EQ(first->requests().size(), 2u);
}

}  // namespace
