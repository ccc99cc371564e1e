// Where the pages' data lives: cookies, storage, service workers and their
// caches in the data folder, the HTTP cache in the cache folder; credentials
// nowhere.
#pragma once

#include <filesystem>
#include <optional>

#include <webkit2/webkit2.h>

#include "webview/gtk/gobject_ptr.h"
#include "webview/gtk/options.h"

namespace webview::gtk {

struct SiteData {
  GObjectPtr<WebKitWebContext> context;
  // The folder that could not be written, when the data is kept in memory
  // for this run instead.
  std::optional<std::filesystem::path> unwritable;
  // The data folder, when it is written to (neither in memory nor unwritable).
  std::optional<std::filesystem::path> data_dir;
};

// Makes the folder private to this account (creating it if needed) and tries
// to write in it.
bool is_writable_dir(const std::filesystem::path& dir);

// The web context of the application's windows, with its data manager.
SiteData make_site_data(const Options& options);

}  // namespace webview::gtk
