// Plain values shared by the web-view seam and its users.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "url/url.h"

namespace webview {

class Window;
class WebView;

struct Size {
  double width = 0;
  double height = 0;
  bool operator==(const Size&) const = default;
};

enum class Frame { main, sub };
// Who started a request of a page: the user (a click, a key, and what the
// page does right after one) or the page's scripts alone.
enum class Started { by_user, by_page };
enum class AttentionKind { critical, informational };

// What a page asks the engine for. `other` covers everything without a kind
// of its own (pointer lock, storage access, media keys, plug-ins…).
enum class PermissionKind {
  microphone,
  camera,
  screen,
  geolocation,
  notifications,
  clipboard_read,  // the engine asks only after a user gesture
  device_list,     // names of the capture devices (enumerateDevices)
  other,
};

struct PermissionRequest {
  PermissionKind kind = PermissionKind::other;
  // The origin of the top page. WebKitGTK does not say which frame asks: a
  // frame of another origin (a sandboxed frame's is opaque) is refused capture
  // devices, their list and the clipboard in the page itself, delegated or
  // not, so that those requests come from frames of this origin only.
  url::Origin origin = url::Origin::opaque();
};

// Why a main-frame load of a page window failed.
enum class LoadFailureKind { network, tls, timeout, other };

// One download, unique for the life of the process.
using DownloadId = std::uint64_t;

struct LoadFailure {
  url::Url url;  // what was being loaded
  LoadFailureKind kind = LoadFailureKind::other;
};

// Whether a window showing the page of such a failure retries the load by
// itself (while the page is shown, now and then and when the network
// changes). A certificate refused does not mend by waiting.
inline bool retried_by_itself(LoadFailureKind kind) {
  return kind != LoadFailureKind::tls;
}

// What a window's microphone is doing.
enum class Microphone {
  off,
  active,
  lost,  // the audio server went away while a page listened
};

// Handlers of every window that shows platform pages. All run on the GUI
// thread and must not block.
struct PageHandlers {
  // Every permission request of the window's pages; true grants it. Without
  // a handler every request is refused.
  std::function<bool(const PermissionRequest&)> permission;
  // The microphone of a page of the window starts or stops capturing, or its
  // capture was ended because the audio server went away.
  std::function<void(Window&, Microphone)> capture_changed;
  // A failed load: the HTML document shown in its place (under the failing
  // URL, so that reloading retries it). Empty: the page shown stays.
  std::function<std::string(const LoadFailure&)> load_failed;
  // Decides each new-window request; the engine never gets a window of its own.
  std::function<void(const url::Url&, Started)> new_window;
  std::function<void(Window&, std::string_view title)> title_changed;
  // Returns the destination to use; `proposed` is the backend's proposal.
  // The number tells the window's downloads apart, several of one address
  // among them; its end carries the same number.
  std::function<std::string(WebView&, DownloadId, const url::Url&, std::string proposed)>
      download_started;
  std::function<void(WebView&, DownloadId, const url::Url&, bool ok)> download_finished;
  // Addresses the window's pages may save but never show (their own blob:
  // and data: exports). For these the navigation handler is not asked: the
  // engine may turn the navigation into a download (a download attribute,
  // content it does not show, an attachment), and nothing else happens.
  std::function<bool(const url::Url&)> download_only;
  // Whether the address is a platform page of the window's own server: the
  // only addresses the engine's own page menu may save or open in a new window.
  std::function<bool(const url::Url&)> platform_page;
};

// How often a window reloads its page by itself when the page's web process
// ends without being asked to: at most `reloads` times within `within`.
struct Revival {
  int reloads = 1;
  std::chrono::seconds within{30};
};

struct WindowSpec {
  std::string label;
  std::string title;
  std::string url;  // first URL loaded
  Size inner;       // logical pixels
  Size min_inner;
  bool maximized = false;
  // Run at document start, main frame only, before the page's own scripts.
  std::vector<std::string> init_scripts;
  // Every navigation of the window (main frame and sub-frames, the first load
  // included); true lets it proceed. Unparsable URLs are refused before it.
  std::function<bool(const url::Url&, Frame, Started)> navigation;
  std::optional<PageHandlers> page;  // platform windows and popups
  bool command_bridge = false;       // the local window only
  // When the page's web process ends (a crash, the memory limit, a kill) the
  // window reloads its page within `revival`; beyond it, it shows this
  // document under the page's address (none: the window stays as the
  // engine leaves it, blank).
  Revival revival;
  std::function<std::string(const url::Url& page)> stopped_page;
};

// Menu bar description; ids of action items reach the menu event handler.
enum class StandardItem {
  about,
  hide,
  hide_others,
  quit,
  undo,
  redo,
  cut,
  copy,
  paste,
  select_all,
  fullscreen,
  minimize,
  zoom,
  close_window,
  find,   // the focused page window's search bar
  print,  // the focused page window's page, through the system's dialog
};

struct MenuItem {
  enum class Kind { action, separator, standard };
  Kind kind = Kind::action;
  std::string id;           // action items
  std::string label;        // action items
  std::string accelerator;  // "CmdOrCtrl+Shift+H" syntax; empty for none
  StandardItem standard = StandardItem::about;

  static MenuItem action(std::string id, std::string label, std::string accel = {}) {
    return {Kind::action, std::move(id), std::move(label), std::move(accel), {}};
  }
  static MenuItem separator() { return {Kind::separator, {}, {}, {}, {}}; }
  static MenuItem standard_item(StandardItem item) { return {Kind::standard, {}, {}, {}, item}; }
};

struct Submenu {
  std::string title;
  std::vector<MenuItem> items;
};
using MenuBar = std::vector<Submenu>;

}  // namespace webview
