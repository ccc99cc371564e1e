// The in-page notice banner of the update subsystem.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "webview/app.h"

namespace update {

struct Notice {
  std::string title;
  std::string text;                   // may hold line breaks
  std::optional<std::string> accept;  // label of the button that installs
};

// Shows the banner in the first focused window, else the first visible one;
// without either the notice is lost. Returns at once: the window queries and
// the script run on the GUI thread. Failures are silent.
void show_notice(webview::App& app, std::string title, std::string text,
                 std::optional<std::string> accept = std::nullopt);
void show_notice(webview::App& app, Notice notice);

// An acceptance taken back (the user kept a page the restart would have
// ended): every banner's accept button works again. GUI thread.
void restore_banners(webview::App& app);

// The script evaluated in the page: the banner function called with the
// notice as compact JSON {title, text, accept, route}; the route is the
// reserved install route, which the windows' navigation handlers intercept.
std::string notice_script(const Notice& notice);

// The banner function's text, a parenthesised function expression.
std::string_view banner_function();

}  // namespace update
