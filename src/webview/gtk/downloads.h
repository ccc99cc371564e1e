// The engine's downloads: only page windows download; each download gets a
// free destination in the Downloads folder, held until it ends, and one end
// report to the page handlers of the window that started it.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <webkit2/webkit2.h>

#include "webview/gtk/gobject_ptr.h"

namespace webview::gtk {

class WindowImpl;

class Downloads {
 public:
  struct Hooks {
    // The open window that shows this view, if any.
    std::function<WindowImpl*(WebKitWebView*)> window_of;
    // The Downloads folder, if the desktop knows it.
    std::function<std::optional<std::string>()> folder;
  };

  // Follows every download of the context from now on, kept in the record
  // file while under way (an empty path keeps none). What the downloads of
  // the last run left unfinished there is removed now.
  Downloads(WebKitWebContext* context, Hooks hooks, std::filesystem::path record);
  // Downloads still running go on, but report nothing more.
  ~Downloads();
  // Quitting: every download still running is cancelled, which makes the
  // engine remove its partial file once it has stopped; none is reported.
  void cancel_all();
  // Whether some download has not ended yet (a cancel ends with the
  // engine's answer, from the main loop).
  bool any_running() const;
  // Quitting without the engine's help (it may be ending too, and cancelling
  // a download of a network process that is going crashes it), or without
  // waiting for it any longer: the partial files of the downloads still
  // running are removed, and the record with them; none is reported.
  void remove_unfinished_files();
  Downloads(const Downloads&) = delete;
  Downloads& operator=(const Downloads&) = delete;

  struct Shared;

 private:
  GObjectPtr<WebKitWebContext> context_;
  // Shared with the downloads, which may outlive this object.
  std::shared_ptr<Shared> shared_;
};

// The download's file is named as if the engine suggested nothing.
void forget_suggested_name(WebKitDownload* download);

}  // namespace webview::gtk
