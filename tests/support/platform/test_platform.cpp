/*
 * Runs an HTTPS test server whose GET handlers answer from a shared Config: the discovery
 * document, generated pages chosen by path prefix, attachment downloads with several
 * Content-Disposition forms, redirects, an authenticated page, and truncated or stalled bodies.
 * TestPlatform's setters write into Config under its mutex while server threads read it, so a
 * change shows on the next request. Handlers capture the Config by shared pointer, not the
 * TestPlatform object. The destructor raises the stopping flag before it releases the server, so
 * that stalled downloads stop waiting.
 */
#include "test_platform.h"

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>

#include <nlohmann/json.hpp>

#include "pages.h"

namespace test_platform {

namespace {

// One row of the prefix table: a path starting with prefix is served as a page of this layout,
// under this title unless set_title gave another.
struct PageKind {
  std::string_view prefix;
  Layout layout;
  std::string_view title;
};

// First match wins; "/" alone is handled apart.
constexpr std::array<PageKind, 15> kPages{{
    {"/notara/panneau-vide/", Layout::empty_panel, "Mes séances"},
    {"/notara/", Layout::menu_panel, "Mes séances"},
    {"/agenda/", Layout::no_panel, "Agenda"},
    {"/login/", Layout::no_panel, "Connexion"},
    {"/cloud/", Layout::own_link, "Cloud"},
    {"/bureau/", Layout::menu_panel, "Bureau"},
    {"/collaboration/cloud/", Layout::menu_panel, "Cloud partagé"},
    {"/partage/cloud/", Layout::menu_panel, "Partage"},
    {"/sceaux/", Layout::menu_panel, "Sceaux"},
    {"/v/", Layout::menu_panel, "Vidéo"},
    {"/logout/", Layout::no_panel, "Déconnexion"},
    {"/session-locked/", Layout::no_panel, "Session verrouillée"},
    {"/invitation/accept/", Layout::no_panel, "Invitation"},
    {"/inscription/", Layout::no_panel, "Inscription"},
    {"/static/", Layout::menu_panel, "ZEVA"},
}};

// Paths served as a plain "Route réservée" page, matched exactly rather than by prefix in the
// catch-all handler.
constexpr std::array<std::string_view, 2> kReservedRoutes{"/__zeva_desktop_server_settings__",
                                                          "/__zeva_update__/install"};

// Sets the disposition header verbatim, then the body with its content type; callers build the
// disposition, so it may carry a quoted filename, a filename* form or no name at all.
void attachment(httplib::Response& response, std::string_view body, std::string_view disposition,
                const char* type) {
  response.set_header("Content-Disposition", std::string(disposition));
  response.set_content(std::string(body), type);
}

// Registers a GET on this exact path that answers 302 to location with no body; location is moved
// into the handler, which outlives this call.
void redirect(httplib::Server& http, const std::string& path, std::string location) {
  http.Get(path,
           [location = std::move(location)](const httplib::Request&, httplib::Response& response) {
             response.status = 302;
             response.set_header("Location", location);
           });
}

// Encodes every byte as %XX, high nibble first, plain ASCII included: "é" in UTF-8 (bytes 0xC3
// 0xA9) becomes "%C3%A9" and "a" becomes "%61".
std::string percent_encoded(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const unsigned char c : text) {
    out += '%';
    out += kHex[c >> 4];
    out += kHex[c & 0xF];
  }
  return out;
}

}  // namespace

// State shared between the test thread and the server's handler threads; its plain fields are read
// and written under mutex, and port is atomic instead.
struct TestPlatform::Config {
  std::mutex mutex;
  int discovery_status = 200;
  std::string discovery_body;
  // Keyed by exact request path; std::less<> lets the lookups below search with a string_view
  // without building a string.
  std::map<std::string, std::string, std::less<>> titles;
  std::string page_script;
  struct File {
    std::string body;
    std::string content_type;
  };
  std::map<std::string, File, std::less<>> files;
  // Atomic because handler threads read it and the constructor's thread stores it once the server
  // exists.
  std::atomic<uint16_t> port{0};  // set once the server is bound
  // Same-name downloads: each answer waits until all of them were asked for.
  std::condition_variable same_name_arrived;
  // Counted up by every /meme/1–3 request and never reset, so any request after the third finds
  // the wait condition already met and answers at once.
  int same_name_requests = 0;  // of /meme/1, /meme/2 and /meme/3
  int same_url_requests = 0;   // of /meme/ensemble
  // Stalled downloads wait for this until the platform goes.
  std::condition_variable stopping_changed;
  bool stopping = false;

  // Returns a copy taken under the lock, so the handler can use it after the mutex is released
  // even if a test calls set_file meanwhile.
  std::optional<File> file_for(std::string_view path) {
    const std::lock_guard lock(mutex);
    if (auto found = files.find(path); found != files.end()) return found->second;
    return std::nullopt;
  }

  std::optional<std::string> title_for(std::string_view path) {
    const std::lock_guard lock(mutex);
    if (auto found = titles.find(path); found != titles.end()) return found->second;
    return std::nullopt;
  }

  std::string script() {
    const std::lock_guard lock(mutex);
    return page_script;
  }
};

namespace {

// Serialises the three fields into one JSON object; a default Discovery gives service "zeva-web"
// with both flags true.
std::string discovery_json(const Discovery& discovery) {
  return nlohmann::json{{"service", discovery.service},
                        {"reachable", discovery.reachable},
                        {"backend_reachable", discovery.backend_reachable}}
      .dump();
}

}  // namespace

TestPlatform::TestPlatform(const test_https::TestPki& pki, uint16_t port)
    : config_(std::make_shared<Config>()) {
  // Status 200 with a default Discovery is served until set_discovery or set_discovery_answer
  // replaces it.
  config_->discovery_body = discovery_json({});
  // Handlers hold the configuration, never this object: the server thread may
  // still answer while the platform is being destroyed.
  using test_https::HttpsServer;
  server_ = std::make_unique<HttpsServer>(pki, port, [config = config_](httplib::Server& http) {
    // Status and body are read under one lock, so a concurrent set_discovery_answer cannot pair a
    // new status with an old body.
    http.Get("/mobile/setup/", [config](const httplib::Request&, httplib::Response& response) {
      const std::lock_guard lock(config->mutex);
      response.status = config->discovery_status;
      response.set_content(config->discovery_body, "application/json");
    });

    http.Get("/media/telechargements/compte-rendu",
             [](const httplib::Request&, httplib::Response& response) {
               attachment(response, kReportBody, "attachment; filename=\"compte-rendu.pdf\"",
                          "application/pdf");
             });
    http.Get("/media/telechargements/export",
             [](const httplib::Request&, httplib::Response& response) {
               attachment(response, kExportBody, "attachment", "application/octet-stream");
             });
    http.Get("/media/telechargements/rapport final.pdf",
             [](const httplib::Request&, httplib::Response& response) {
               attachment(response, kFinalReportBody, "attachment", "application/pdf");
             });
    // Three files named alike, answered only once all three were asked
    // for, so that their downloads overlap: three addresses, or one address
    // asked three times (each answer then numbered by its arrival).
    http.Get(R"(/media/telechargements/meme/([1-3]|ensemble))",
             [config](const httplib::Request& request, httplib::Response& response) {
               // matches[1] is the regex capture, "1", "2", "3" or "ensemble"; the two forms count
               // arrivals in separate counters.
               const bool one_address = request.matches[1] == "ensemble";
               int number = 0;
               {
                 std::unique_lock lock(config->mutex);
                 int& count = one_address ? config->same_url_requests : config->same_name_requests;
                 ++count;
                 // For "ensemble" the answer number is the arrival order, so the second such
                 // request gets 2; for /meme/2 it is 2 whatever the order.
                 number = one_address ? count : std::stoi(request.matches[1]);
                 // Wakes earlier requests so they recheck the count; the third arrival lets all
                 // three through, while a lone request gives up after 20 seconds and answers
                 // anyway.
                 config->same_name_arrived.notify_all();
                 config->same_name_arrived.wait_for(lock, std::chrono::seconds(20),
                                                    [&] { return count >= kSameNameCount; });
               }
               // The response is built after the lock's scope has ended, so the other waiting
               // requests are not held behind it.
               attachment(response, same_name_body(number),
                          "attachment; filename=\"" + std::string(kSameName) + "\"",
                          "application/pdf");
             });
    http.Get("/media/telechargements/nom-long",
             [](const httplib::Request&, httplib::Response& response) {
               attachment(response, kLongNameBody,
                          "attachment; filename=\"" + long_ascii_name() + "\"", "application/pdf");
             });
    http.Get("/media/telechargements/nom-accentue",
             [](const httplib::Request&, httplib::Response& response) {
               // Only the extended filename* form is sent, its value fully percent-encoded, so the
               // client must decode it to recover the 264-byte accented name.
               attachment(response, kLongNameBody,
                          "attachment; filename*=UTF-8''" + percent_encoded(long_accented_name()),
                          "text/plain");
             });

    // A page behind HTTP authentication: user "ana", password "secret".
    http.Get(
        "/notara/protege/", [config](const httplib::Request& request, httplib::Response& response) {
          // An exact comparison with one encoded header value; a missing header or any other
          // credentials get 401 with a Basic challenge.
          if (request.get_header_value("Authorization") != "Basic YW5hOnNlY3JldA==") {
            response.status = 401;
            response.set_header("WWW-Authenticate", "Basic realm=\"ZEVA\"");
            return response.set_content("identification requise", "text/plain; charset=utf-8");
          }
          // Authorised requests get a menu-panel page with the page script but a fixed title;
          // set_title is not consulted for this path.
          response.set_content(
              page_document(Layout::menu_panel, "Page protégée", config->port, config->script()),
              "text/html; charset=utf-8");
        });

    // Redirects of platform paths to what the window must refuse.
    redirect(http, "/notara/vers-data/", "data:text/html,<p>ailleurs</p>");
    redirect(http, "/notara/vers-fichier/", "file:///etc/hostname");
    // A relative Location, resolved against this server, leading to the non-platform /dashboard/
    // page.
    redirect(http, "/notara/vers-tableau-de-bord/", "/dashboard/");

    // Announces more than it sends, then drops the connection.
    http.Get("/media/telechargements/coupe.bin",
             [](const httplib::Request&, httplib::Response& response) {
               response.set_header("Content-Disposition", "attachment; filename=\"coupe.bin\"");
               // Declares 1 << 20 bytes (1 MiB); the provider writes 1024 bytes at offset 0 and
               // returns true, then is called again at offset 1024 and returns false, which ends
               // the response short of its declared length.
               response.set_content_provider(1 << 20, "application/octet-stream",
                                             [](size_t offset, size_t, httplib::DataSink& sink) {
                                               if (offset > 0) return false;
                                               const std::string chunk(1024, 'z');
                                               sink.write(chunk.data(), chunk.size());
                                               return true;
                                             });
             });

    // Announces more than it sends, sends part of it and then nothing more
    // while the platform lives (a minute at most), the connection left open.
    http.Get("/media/telechargements/lent.bin",
             [config](const httplib::Request&, httplib::Response& response) {
               response.set_header("Content-Disposition", "attachment; filename=\"lent.bin\"");
               response.set_content_provider(
                   kStalledDeclared, "application/octet-stream",
                   [config](size_t offset, size_t, httplib::DataSink& sink) {
                     // The first call sends kStalledSent bytes (256 KiB of the declared 8 MiB) and
                     // returns whether that write succeeded.
                     if (offset == 0) {
                       const std::string part(kStalledSent, 'l');
                       return sink.write(part.data(), part.size());
                     }
                     // Any later call blocks here until the destructor sets stopping or a minute
                     // passes, then returns false to end the response.
                     std::unique_lock lock(config->mutex);
                     config->stopping_changed.wait_for(lock, std::chrono::minutes(1),
                                                       [&] { return config->stopping; });
                     return false;
                   });
             });

    // Matches any path; cpp-httplib tries GET handlers in registration order, so this one gets
    // only what the routes above did not take.
    http.Get(".*", [config](const httplib::Request& request, httplib::Response& response) {
      const std::string& path = request.path;
      if (auto file = config->file_for(path))
        return response.set_content(file->body, file->content_type);
      auto serve = [&](Layout layout, std::string_view title) {
        // A title set with set_title for this exact path replaces the default of the page's kind.
        const std::string shown = config->title_for(path).value_or(std::string(title));
        response.set_content(page_document(layout, shown, config->port, config->script()),
                             "text/html; charset=utf-8");
      };
      // "/" is tested exactly and before the table, since every path starts with it.
      if (path == "/") return serve(Layout::menu_panel, "ZEVA");
      // The first matching prefix wins, so /notara/panneau-vide/x takes the empty-panel row listed
      // before /notara/; /collaboration/cloud/ never matches /cloud/ because only the start of the
      // path is compared.
      for (const PageKind& page : kPages)
        if (path.starts_with(page.prefix)) return serve(page.layout, page.title);
      if (path == "/dashboard/") return serve(Layout::no_panel, "Tableau de bord");
      for (std::string_view reserved : kReservedRoutes)
        if (path == reserved) return serve(Layout::no_panel, "Route réservée");
      // Everything left, e.g. /dashboard/x or a reserved route with anything appended, answers
      // 404.
      response.status = 404;
      response.set_content("introuvable", "text/plain; charset=utf-8");
    });
  });
  // Copies the server's bound port into Config, where page handlers read it for the links they
  // write.
  config_->port = server_->port();
}

TestPlatform::~TestPlatform() {
  {
    const std::lock_guard lock(config_->mutex);
    config_->stopping = true;
  }
  config_->stopping_changed.notify_all();
  server_.reset();
}

// The number in the body tells the copies apart: same_name_body(2) ends its second line with 2.
std::string same_name_body(int number) {
  return "%PDF-1.4\n% exemplaire " + std::to_string(number) + "\n";
}

// 296 'n' plus ".pdf" makes 300 bytes.
std::string long_ascii_name() {
  return std::string(296, 'n') + ".pdf";
}

// Each "é" is two bytes of UTF-8, so 130 of them plus ".txt" make 264 bytes.
std::string long_accented_name() {
  std::string name;
  for (int i = 0; i < 130; ++i) name += "é";
  return name + ".txt";
}

uint16_t TestPlatform::port() const {
  return server_->port();
}

std::string TestPlatform::base_url() const {
  return server_->base_url();
}

// Built from port() with host localhost and nothing inserted between port and path, so path must
// supply the leading "/".
std::string TestPlatform::url(std::string_view path) const {
  return "https://localhost:" + std::to_string(port()) + std::string(path);
}

void TestPlatform::set_discovery(Discovery discovery) {
  // Always answers 200; set_discovery_answer gives another status or a body that is not this JSON.
  set_discovery_answer(200, discovery_json(discovery));
}

void TestPlatform::set_discovery_answer(int status, std::string body) {
  const std::lock_guard lock(config_->mutex);
  config_->discovery_status = status;
  config_->discovery_body = std::move(body);
}

// operator[] adds or replaces, so a later call for the same path overwrites the earlier title.
void TestPlatform::set_title(std::string path, std::string title) {
  const std::lock_guard lock(config_->mutex);
  config_->titles[std::move(path)] = std::move(title);
}

void TestPlatform::set_page_script(std::string script) {
  const std::lock_guard lock(config_->mutex);
  config_->page_script = std::move(script);
}

// The kept path answers "ok" so the worker's install fetch succeeds;
// request_count(kWorkerKeptPath) then shows the install ran.
void TestPlatform::serve_offline_worker() {
  set_file("/notara/sw.js", std::string(kOfflineWorker), "text/javascript");
  set_file(std::string(kWorkerKeptPath), "ok", "text/plain");
}

void TestPlatform::set_file(std::string path, std::string body, std::string content_type) {
  const std::lock_guard lock(config_->mutex);
  // Replaces any earlier file set at this path.
  config_->files[std::move(path)] = {std::move(body), std::move(content_type)};
}

std::vector<test_https::RecordedRequest> TestPlatform::requests() const {
  return server_->requests();
}

// Compares each recorded path exactly, so "/notara" and "/notara/" count apart; each match adds
// one.
std::size_t TestPlatform::request_count(std::string_view path) const {
  std::size_t count = 0;
  for (const auto& request : server_->requests()) count += request.path == path;
  return count;
}

}  // namespace test_platform
