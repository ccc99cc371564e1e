// A stand-in for the remote ZEVA platform, served over HTTPS on loopback for
// real-window tests: the discovery document, platform pages that report what
// they see, non-platform pages, reserved routes and downloadable files.
//
//   test_https::TestPki pki = test_https::TestPki::create(dir, "platform");
//   test_platform::TestPlatform platform(pki);
//   platform.base_url();             // "https://localhost:PORT/", canonical form
//   platform.url("/notara/");        // "https://localhost:PORT/notara/"
//   platform.set_title("/agenda/", "(3) Agenda");
//
// Routes (GET; paths as decoded by the server):
//   /mobile/setup/          the discovery document, by default
//                           {"service":"zeva-web","reachable":true,"backend_reachable":true};
//                           see set_discovery and set_discovery_answer
//   /                       platform page with the account menu panel
//   /notara/…               platform page with the account menu panel
//                           (.zeva-app__menu-panel holding three element children)
//   /notara/panneau-vide/   platform page whose menu panel has no element child
//   /agenda/…, /login/…     platform page without the panel
//   /cloud/…                platform page that has its own #zeva-desktop-server link
//   any other platform prefix (/bureau/, /collaboration/cloud/, /partage/cloud/,
//   /sceaux/, /v/, /logout/, /session-locked/, /invitation/accept/,
//   /inscription/, /static/)
//                           platform page with the account menu panel
//   /dashboard/             a page of the server outside the platform paths
//   /__zeva_desktop_server_settings__, /__zeva_update__/install
//                           a page titled "Route réservée": a request reaching
//                           the server means the application let it through
//   /media/telechargements/compte-rendu
//                           attachment named "compte-rendu.pdf" by
//                           Content-Disposition (body kReportBody)
//   /media/telechargements/export
//                           attachment without a file name (body kExportBody)
//   /media/telechargements/rapport final.pdf  (sent as rapport%20final.pdf)
//                           attachment without a file name (body kFinalReportBody)
//   /media/telechargements/coupe.bin
//                           declares 1 MiB, sends 1 KiB and hangs up
//   /media/telechargements/lent.bin
//                           declares kStalledDeclared bytes, sends kStalledSent
//                           and then nothing, the connection open, until the
//                           platform is destroyed (a minute at most)
//   /media/telechargements/meme/1, …/2, …/3
//                           attachments all named kSameName (bodies
//                           same_name_body(n)); each answer waits until all
//                           three were requested (20 s at most)
//   /media/telechargements/meme/ensemble
//                           the same, for one address asked three times: the
//                           n-th request gets same_name_body(n)
//   /media/telechargements/nom-long
//                           attachment named long_ascii_name() (300 bytes)
//   /media/telechargements/nom-accentue
//                           attachment named long_accented_name() (264 bytes
//                           of UTF-8), sent as filename*=UTF-8''…
//   /notara/protege/        platform page behind HTTP Basic authentication
//                           (user "ana", password "secret"), 401 otherwise
//   /notara/vers-data/, /notara/vers-fichier/, /notara/vers-tableau-de-bord/
//                           302 to a data: URL, to file:///etc/hostname and
//                           to /dashboard/
//   paths given to set_file the file set for them
//   anything else           404
//
// Every page (platform or not) carries, in this order:
//   - a first <head> script that copies window.ZEVADesktopShell as it finds it
//     into window.__shell ({version, os, settingsRoute, frozen}, or null when
//     absent) and starts window.__log with "script";
//   - window.ZEVAAlerts with info, success and error, each recording
//     {kind, text} into window.__alerts;
//   - window.__platform, the test's hands in the page:
//       follow(href[, target])  clicks a fresh <a> (new-window target optional)
//       open(href)              window.open(href); logs "open HREF null" or
//                               "open HREF window" and returns true when null
//       srcdocFrame()           adds <iframe srcdoc> whose script would log
//                               "srcdoc ran" into the parent's __log
//       frame(src)              adds <iframe src=…> (id "frame-N"), returns the id
//       blob()                  navigates to a blob: URL made by the page (an
//                               HTML document that would log into its own
//                               __log); returns that URL
//   - "load" logged into window.__log on the window's load event;
//   - links with fixed ids: link-notara, link-agenda, link-dashboard,
//     link-other-origin (https://127.0.0.1:PORT/notara/), link-other-scheme
//     (http://localhost:PORT/notara/), link-mailto, link-tel, link-data,
//     link-settings, link-settings-query (?depuis=page), link-update,
//     link-popup (/notara/ in a new window), link-download-named,
//     link-download-unnamed, link-download-space, link-download-broken.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "https_server.h"
#include "test_pki.h"

namespace test_platform {

// Bodies of the files, to compare with what lands in the Downloads folder.
inline constexpr std::string_view kReportBody = "%PDF-1.4\n% compte-rendu de séance\n";
inline constexpr std::string_view kExportBody = "export,des,séances\n";
inline constexpr std::string_view kFinalReportBody = "%PDF-1.4\n% rapport final\n";
inline constexpr std::string_view kLongNameBody = "un nom trop long\n";
inline constexpr std::string_view kSameName = "seance.pdf";
inline constexpr int kSameNameCount = 3;
inline constexpr std::size_t kStalledDeclared = 8 << 20;
inline constexpr std::size_t kStalledSent = 256 << 10;
std::string same_name_body(int number);
// Longer than a file name may be: 296 "n" and ".pdf"; 130 "é" and ".txt".
std::string long_ascii_name();
std::string long_accented_name();

// A service worker that keeps the meeting list (/notara/) while the server
// answers, then asks for kWorkerKeptPath to tell the server so; it answers
// from the network and, when the network fails, from what it kept
// (whatever the query). Served at /notara/sw.js by serve_offline_worker.
inline constexpr std::string_view kOfflineWorker = R"(
self.addEventListener('install', event => {
  event.waitUntil(caches.open('seances').then(cache => cache.add('/notara/'))
                      .then(() => fetch('/notara/copie-gardee/'))
                      .then(() => self.skipWaiting()));
});
self.addEventListener('activate', event => event.waitUntil(self.clients.claim()));
self.addEventListener('fetch', event => {
  event.respondWith(fetch(event.request).catch(
      () => caches.match(event.request, {ignoreSearch: true})
                .then(kept => kept || Response.error())));
});
)";
inline constexpr std::string_view kWorkerKeptPath = "/notara/copie-gardee/";
// A page script that registers that worker.
inline constexpr std::string_view kRegisterOfflineWorker =
    "if (navigator.serviceWorker) navigator.serviceWorker.register('/notara/sw.js');";

struct Discovery {
  std::string service = "zeva-web";
  bool reachable = true;
  bool backend_reachable = true;
};

class TestPlatform {
 public:
  // Serves from construction to destruction, on `port` when given (a
  // platform that comes back where it was); throws std::runtime_error when
  // the server cannot start.
  explicit TestPlatform(const test_https::TestPki& pki, uint16_t port = 0);
  ~TestPlatform();
  TestPlatform(const TestPlatform&) = delete;
  TestPlatform& operator=(const TestPlatform&) = delete;

  uint16_t port() const;
  // "https://localhost:PORT/": the canonical address of this server.
  std::string base_url() const;
  // The origin followed by `path` (which starts with "/").
  std::string url(std::string_view path) const;

  // The discovery document's fields, or a whole answer of its own.
  void set_discovery(Discovery discovery);
  void set_discovery_answer(int status, std::string body);

  // The title served for a page path (query excluded), instead of the
  // default of its kind.
  void set_title(std::string path, std::string title);

  // A script added at the end of every page's <head> (empty: none); the
  // start-up benchmark sends a request from the page's load event with it.
  void set_page_script(std::string script);

  // A file served at exactly this path (query excluded) instead of the page
  // or the 404 it would give: an update manifest, a package.
  void set_file(std::string path, std::string body, std::string content_type);

  // Serves kOfflineWorker at /notara/sw.js, and kWorkerKeptPath.
  void serve_offline_worker();

  // What the server received, oldest first.
  std::vector<test_https::RecordedRequest> requests() const;
  // How many requests reached this path (decoded, query excluded).
  std::size_t request_count(std::string_view path) const;

 private:
  struct Config;
  std::shared_ptr<Config> config_;
  std::unique_ptr<test_https::HttpsServer> server_;
};

}  // namespace test_platform
