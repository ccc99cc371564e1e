#include "webview/gtk/downloads.h"

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <set>
#include <system_error>
#include <utility>

#include "url/url.h"
#include "webview/gtk/download_name.h"
#include "webview/gtk/download_record.h"
#include "webview/gtk/window_impl.h"
#include "webview/types.h"

namespace webview::gtk {

namespace {
struct Watch;
}  // namespace

struct Downloads::Shared {
  Hooks hooks;
  // Destinations of the downloads still running (GUI thread only).
  std::set<std::string> reserved;
  // The downloads that have not ended (GUI thread only).
  std::set<Watch*> running;
  // Quitting: what ends from now on is reported to no page.
  bool quitting = false;
  // The number of the last download started (GUI thread only).
  DownloadId last_id = 0;
  // The destinations written to, kept on disk (GUI thread only).
  DownloadRecord record;
};

namespace {

constexpr const char* kWatchKey = "zeva-download-watch";
constexpr const char* kUnnamedKey = "zeva-download-unnamed";

// Something is at the path, were it a link to nowhere (or it cannot be told).
bool occupied(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 || errno != ENOENT;
}

bool is_link(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

// The engine opens its file through any link it finds there: a destination
// is free only when nothing at all is at the name nor at its in-progress name.
bool is_free(const std::string& destination) {
  return !occupied(destination) && !occupied(destination + std::string(kInProgressSuffix));
}

// An end the engine never reported, told to the page from the main loop.
struct LostEnd {
  std::weak_ptr<Downloads::Shared> shared;
  WebKitWebView* view = nullptr;  // weak pointer
  DownloadId id = 0;
  url::Url url;

  ~LostEnd() {
    if (view) g_object_remove_weak_pointer(G_OBJECT(view), reinterpret_cast<gpointer*>(&view));
  }

  static gboolean tell(gpointer data) {
    const std::unique_ptr<LostEnd> lost(static_cast<LostEnd*>(data));
    const auto held = lost->shared.lock();
    if (!held || held->quitting || !lost->view) return G_SOURCE_REMOVE;
    WindowImpl* owner = held->hooks.window_of(lost->view);
    if (!owner || !owner->page() || !owner->page()->download_finished) return G_SOURCE_REMOVE;
    auto handler = owner->page()->download_finished;
    handler(owner->view_impl(), lost->id, lost->url, false);
    return G_SOURCE_REMOVE;
  }
};

// Follows one download from its start to its single end report.
struct Watch {
  std::weak_ptr<Downloads::Shared> shared;
  WebKitDownload* download = nullptr;  // owns this watch
  WebKitWebView* view = nullptr;       // weak pointer: cleared when the view goes
  DownloadId id = 0;
  std::optional<url::Url> url;  // set once the page handler saw the start
  bool failed = false;
  bool reported = false;
  std::string reserved;  // the destination held for this download until it ends
  std::string destination;

  ~Watch() {
    // Dropped by the engine without an end (its network process died): what
    // it wrote has nobody else to remove it, and the page learns it failed,
    // from the main loop rather than from inside the engine's release of it.
    if (!reported) {
      release();
      if (!destination.empty()) {
        remove_partial_files(destination);
        if (auto held = shared.lock()) held->record.remove(destination);
      }
      if (url && view) {
        auto lost = std::make_unique<LostEnd>(LostEnd{shared, view, id, *url});
        g_object_add_weak_pointer(G_OBJECT(view), reinterpret_cast<gpointer*>(&lost->view));
        g_idle_add(LostEnd::tell, lost.release());
      }
    }
    release();
    if (view) g_object_remove_weak_pointer(G_OBJECT(view), reinterpret_cast<gpointer*>(&view));
  }

  void release() {
    if (auto held = shared.lock()) {
      held->running.erase(this);
      if (!reserved.empty()) held->reserved.erase(reserved);
    }
    reserved.clear();
  }

  // The page window of the view, while both it and the downloads' owner live.
  WindowImpl* window() const {
    const auto held = shared.lock();
    if (!held || !view) return nullptr;
    WindowImpl* owner = held->hooks.window_of(view);
    return owner && owner->page() ? owner : nullptr;
  }

  void report() {
    // Ended: the file is complete or gone, so its name needs no holding.
    release();
    // A link put in the way is followed by the engine: never a success.
    if (!failed && !destination.empty() && is_link(destination)) failed = true;
    // The engine removes what a failed download wrote, unless its network
    // process is gone (killed with the session, say): then nobody would.
    if (failed && !destination.empty()) remove_partial_files(destination);
    if (auto held = shared.lock(); held && !destination.empty()) held->record.remove(destination);
    if (reported || !url) return;
    reported = true;
    if (const auto held = shared.lock(); !held || held->quitting) return;
    WindowImpl* owner = window();
    if (!owner || !owner->page()->download_finished) return;
    auto handler = owner->page()->download_finished;
    handler(owner->view_impl(), id, *url, !failed);
  }
};

// The first free name in the folder for the engine's suggestion; empty when
// the folder is unknown.
std::string propose(Downloads::Shared& shared, const char* suggested) {
  const auto dir = shared.hooks.folder();
  if (!dir) return {};
  std::error_code ignored;
  std::filesystem::create_directories(*dir, ignored);
  // The engine creates the file only after this answer: a name given to a
  // download still running is taken as well.
  const auto& reserved = shared.reserved;
  return unique_download_path(
      *dir, suggested ? suggested : "",
      [&reserved](const std::string& path) { return reserved.contains(path) || !is_free(path); },
      name_limit_of(*dir));
}

gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer data) {
  auto* watch = static_cast<Watch*>(data);
  const auto shared = watch->shared.lock();
  WindowImpl* owner = watch->window();
  const auto parsed =
      url::Url::parse(webkit_uri_request_get_uri(webkit_download_get_request(download)));
  if (!shared || shared->quitting || !owner || !owner->page()->download_started || !parsed) {
    webkit_download_cancel(download);
    return TRUE;
  }
  const bool unnamed = g_object_get_data(G_OBJECT(download), kUnnamedKey) != nullptr;
  std::string proposed = propose(*shared, unnamed ? nullptr : suggested);
  watch->url = *parsed;
  auto handler = owner->page()->download_started;
  const std::string destination =
      handler(owner->view_impl(), watch->id, *parsed, std::move(proposed));
  // Checked again now, the last moment before the engine opens the file:
  // a link planted meanwhile would take its bytes elsewhere.
  if (destination.empty() || destination.front() != '/' || !is_free(destination)) {
    webkit_download_cancel(download);
    return TRUE;
  }
  GCharPtr uri(g_filename_to_uri(destination.c_str(), nullptr, nullptr));
  if (!uri) {
    webkit_download_cancel(download);
    return TRUE;
  }
  webkit_download_set_allow_overwrite(download, FALSE);
  webkit_download_set_destination(download, uri.get());
  watch->destination = destination;
  if (shared->reserved.insert(destination).second) watch->reserved = destination;
  // Recorded before the engine creates anything there.
  shared->record.add(destination);
  return TRUE;
}

void on_created(WebKitDownload* download, gchar*, gpointer data) {
  // Too late to keep a link's target whole, but not to stop filling it.
  const auto* watch = static_cast<Watch*>(data);
  if (is_link(watch->destination + std::string(kInProgressSuffix)))
    webkit_download_cancel(download);
}

void on_failed(WebKitDownload*, GError*, gpointer data) {
  auto* watch = static_cast<Watch*>(data);
  watch->failed = true;
  watch->report();
}

void on_finished(WebKitDownload*, gpointer data) {
  static_cast<Watch*>(data)->report();
}

void on_started(WebKitWebContext*, WebKitDownload* download, gpointer data) {
  auto& shared = *static_cast<std::shared_ptr<Downloads::Shared>*>(data);
  WebKitWebView* view = webkit_download_get_web_view(download);
  WindowImpl* owner = view ? shared->hooks.window_of(view) : nullptr;
  // Only page windows download; anything else (the local window) is refused.
  if (!owner || !owner->page() || !owner->page()->download_started) {
    webkit_download_cancel(download);
    return;
  }

  auto watch = std::make_unique<Watch>();
  watch->shared = shared;
  watch->download = download;
  watch->view = view;
  watch->id = ++shared->last_id;
  g_object_add_weak_pointer(G_OBJECT(view), reinterpret_cast<gpointer*>(&watch->view));
  Watch* raw = watch.get();
  // The download owns its watch: the signals below never outlive it.
  g_object_set_data_full(G_OBJECT(download), kWatchKey, watch.release(),
                         [](gpointer data) { std::unique_ptr<Watch>(static_cast<Watch*>(data)); });
  g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), raw);
  g_signal_connect(download, "created-destination", G_CALLBACK(on_created), raw);
  g_signal_connect(download, "failed", G_CALLBACK(on_failed), raw);
  g_signal_connect(download, "finished", G_CALLBACK(on_finished), raw);
  shared->running.insert(raw);
}

}  // namespace

void forget_suggested_name(WebKitDownload* download) {
  g_object_set_data(G_OBJECT(download), kUnnamedKey, GINT_TO_POINTER(1));
}

Downloads::Downloads(WebKitWebContext* context, Hooks hooks, std::filesystem::path record)
    : context_(retain(context)),
      shared_(std::make_shared<Shared>(
          Shared{std::move(hooks), {}, {}, false, 0, DownloadRecord(std::move(record))})) {
  shared_->record.clean_previous_run();
  g_signal_connect(context_.get(), "download-started", G_CALLBACK(on_started), &shared_);
}

void Downloads::cancel_all() {
  shared_->quitting = true;
  // A cancel may end its download at once, and with it the watch.
  const std::set<Watch*> running = shared_->running;
  for (Watch* watch : running) {
    if (shared_->running.contains(watch)) webkit_download_cancel(watch->download);
  }
}

bool Downloads::any_running() const {
  return !shared_->running.empty();
}

void Downloads::remove_unfinished_files() {
  shared_->quitting = true;
  for (Watch* watch : shared_->running) {
    if (watch->destination.empty()) continue;
    remove_partial_files(watch->destination);
    shared_->record.remove(watch->destination);
  }
}

Downloads::~Downloads() {
  g_signal_handlers_disconnect_by_data(context_.get(), &shared_);
}

}  // namespace webview::gtk
