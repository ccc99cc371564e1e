/*
 * Assembles the WindowSpec for a window that shows platform pages: the start script, no command
 * bridge, and a navigation policy and page handlers that forward to the shell functions in the
 * other files. The origin overload wraps its origin in a shared pointer and defers to the second
 * overload. There, every handler captures that one server pointer, and the navigation and
 * new-window handlers share one Pace, so requests the pages start on their own draw on a single
 * budget.
 */
#include "attention/attention.h"
#include "shell/downloads.h"
#include "shell/load_failure.h"
#include "shell/navigation.h"
#include "shell/page_scripts.h"
#include "shell/page_stopped.h"
#include "shell/permissions.h"
#include "shell/platform.h"
#include "shell/popups.h"

namespace shell {

// A fixed origin: nothing else holds this pointer, unlike main's, which reuse_main and create_main
// overwrite through context.main_server.
webview::WindowSpec build_page_window(Context& context, std::string label, std::string url,
                                      url::Origin origin, std::shared_ptr<Pace> pace) {
  return build_page_window(context, std::move(label), std::move(url),
                           std::make_shared<const url::Origin>(std::move(origin)), std::move(pace));
}

webview::WindowSpec build_page_window(Context& context, std::string label, std::string url,
                                      std::shared_ptr<const url::Origin> server,
                                      std::shared_ptr<Pace> pace) {
  // A null pace gets a fresh one, so the window always has a budget of its own.
  if (!pace) pace = std::make_shared<Pace>();
  webview::WindowSpec spec;
  spec.label = std::move(label);
  spec.url = std::move(url);
  spec.init_scripts.push_back(page_init_script());

  // Platform pages never get the command bridge: the toolbar link and the
  // reserved routes are their only way to reach the application.
  spec.command_bridge = false;

  // The origin is read through the pointer at each decision, so an origin written later to
  // context.main_server applies to main's next navigation without rebuilding the window.
  spec.navigation = [&context, server, pace](const url::Url& target, webview::Frame,
                                             webview::Started started) {
    return on_platform_navigation(context, *server, target, pace.get(), started);
  };

  webview::PageHandlers page;
  page.new_window = [&context, server, pace](const url::Url& target, webview::Started started) {
    on_platform_new_window(context, *server, target, pace, started);
  };
  page.title_changed = [&context](webview::Window& window, std::string_view title) {
    attention::on_platform_title_changed(context.app, context.attention, window, title);
  };
  page.download_started = [&context](webview::WebView& view, webview::DownloadId download,
                                     const url::Url& source, std::string proposed) {
    return on_platform_download_started(context, view, download, source, std::move(proposed));
  };
  page.download_finished = [&context](webview::WebView& view, webview::DownloadId download,
                                      const url::Url& source, bool ok) {
    on_platform_download_finished(context, view, download, source, ok);
  };
  // Permissions are decided from the server origin alone; the capture and load-failure handlers
  // below need no server.
  page.permission = [server](const webview::PermissionRequest& request) {
    return on_platform_permission(*server, request);
  };
  page.capture_changed = [](webview::Window& window, webview::Microphone microphone) {
    on_platform_capture_changed(window, microphone);
  };
  // The returned HTML is what the window shows instead of the page that failed.
  page.load_failed = [](const webview::LoadFailure& failure) { return load_failure_page(failure); };
  // data: and same-origin blob: addresses are saved as downloads even though the navigation policy
  // never shows them.
  page.download_only = [server](const url::Url& target) { return is_page_export(*server, target); };
  page.platform_page = [server](const url::Url& target) {
    return is_platform_page(*server, target);
  };
  spec.page = std::move(page);
  // Reloaded once in a while at most: what the user typed is gone with the
  // process anyway, but a page that ends its process at every load must
  // not loop.
  spec.revival = {.reloads = 1, .within = std::chrono::seconds(30)};
  // The notice is built for the address that was shown, so its reload link returns to that page.
  spec.stopped_page = [](const url::Url& shown) { return page_stopped_page(shown); };
  return spec;
}

}  // namespace shell
