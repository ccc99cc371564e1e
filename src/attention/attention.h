// The attention state shared by every window that shows platform pages, the
// observer that turns page titles into native signals, and the bridge to the
// page's own alert component.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

#include "webview/app.h"
#include "webview/window.h"

namespace attention {

struct Attention {
  std::atomic<int64_t> last_unread{0};
  std::atomic<bool> call_active{false};
};

// Title observer of every platform page window: window title, launcher badge,
// attention requests and notifications for unread items and incoming calls.
// Runs on the GUI thread; never blocks and ignores every failure.
void on_platform_title_changed(webview::App& app, Attention& attention, webview::Window& window,
                               std::string_view title);

// Calls the page's `ZEVAAlerts.<level>(text)` when the page has it. Levels in
// use: "info", "success", "error". A level that is not a plain identifier is
// dropped, so nothing but the text (as a JSON literal) reaches the script.
void page_alert(webview::WebView& view, std::string_view level, std::string_view text);

// The script that page_alert evaluates.
std::string page_alert_script(std::string_view level, std::string_view text);

}  // namespace attention
