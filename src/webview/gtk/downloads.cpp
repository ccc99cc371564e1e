#include "webview/gtk/downloads.h"

#include <filesystem>
#include <set>
#include <system_error>
#include <utility>

#include "url/url.h"
#include "webview/gtk/download_name.h"
#include "webview/gtk/window_impl.h"

namespace webview::gtk {

struct Downloads::Shared {
  Hooks hooks;
  // Destinations of the downloads still running (GUI thread only).
  std::set<std::string> reserved;
};

namespace {

constexpr const char* kWatchKey = "zeva-download-watch";

// Follows one download from its start to its single end report.
struct Watch {
  std::weak_ptr<Downloads::Shared> shared;
  WebKitWebView* view = nullptr;  // weak pointer: cleared when the view goes
  std::optional<url::Url> url;    // set once the page handler saw the start
  bool failed = false;
  bool reported = false;
  std::string reserved;  // the destination held for this download until it ends

  ~Watch() {
    release();
    if (view) g_object_remove_weak_pointer(G_OBJECT(view), reinterpret_cast<gpointer*>(&view));
  }

  void release() {
    if (auto held = shared.lock(); held && !reserved.empty()) held->reserved.erase(reserved);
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
    if (reported || !url) return;
    reported = true;
    WindowImpl* owner = window();
    if (!owner || !owner->page()->download_finished) return;
    auto handler = owner->page()->download_finished;
    handler(owner->view_impl(), *url, !failed);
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
      [&reserved](const std::string& path) {
        std::error_code error;
        return reserved.contains(path) || std::filesystem::exists(path, error);
      },
      name_limit_of(*dir));
}

gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer data) {
  auto* watch = static_cast<Watch*>(data);
  const auto shared = watch->shared.lock();
  WindowImpl* owner = watch->window();
  const auto parsed =
      url::Url::parse(webkit_uri_request_get_uri(webkit_download_get_request(download)));
  if (!shared || !owner || !owner->page()->download_started || !parsed) {
    webkit_download_cancel(download);
    return TRUE;
  }
  std::string proposed = propose(*shared, suggested);
  watch->url = *parsed;
  auto handler = owner->page()->download_started;
  const std::string destination = handler(owner->view_impl(), *parsed, std::move(proposed));
  if (destination.empty() || destination.front() != '/') {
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
  if (shared->reserved.insert(destination).second) watch->reserved = destination;
  return TRUE;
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
  watch->view = view;
  g_object_add_weak_pointer(G_OBJECT(view), reinterpret_cast<gpointer*>(&watch->view));
  Watch* raw = watch.get();
  // The download owns its watch: the signals below never outlive it.
  g_object_set_data_full(G_OBJECT(download), kWatchKey, watch.release(),
                         [](gpointer data) { std::unique_ptr<Watch>(static_cast<Watch*>(data)); });
  g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), raw);
  g_signal_connect(download, "failed", G_CALLBACK(on_failed), raw);
  g_signal_connect(download, "finished", G_CALLBACK(on_finished), raw);
}

}  // namespace

Downloads::Downloads(WebKitWebContext* context, Hooks hooks)
    : context_(retain(context)), shared_(std::make_shared<Shared>(Shared{std::move(hooks), {}})) {
  g_signal_connect(context_.get(), "download-started", G_CALLBACK(on_started), &shared_);
}

Downloads::~Downloads() {
  g_signal_handlers_disconnect_by_data(context_.get(), &shared_);
}

}  // namespace webview::gtk
