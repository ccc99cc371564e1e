// Plain values shared by the web-view seam and its users.
#pragma once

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
enum class AttentionKind { critical, informational };

// Handlers of every window that shows platform pages. All run on the GUI
// thread and must not block.
struct PageHandlers {
  // Decides each new-window request; the engine never gets a window of its own.
  std::function<void(const url::Url&)> new_window;
  std::function<void(Window&, std::string_view title)> title_changed;
  // Returns the destination to use; `proposed` is the backend's proposal.
  std::function<std::string(WebView&, const url::Url&, std::string proposed)> download_started;
  std::function<void(WebView&, const url::Url&, bool ok)> download_finished;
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
  std::function<bool(const url::Url&, Frame)> navigation;
  std::optional<PageHandlers> page;  // platform windows and popups
  bool command_bridge = false;       // the local window only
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
