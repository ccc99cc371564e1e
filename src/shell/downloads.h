// Downloads of platform pages: straight into the Downloads folder, with
// notices in the page that started them.
#pragma once

#include <string>

#include "shell/context.h"
#include "url/url.h"
#include "webview/window.h"

namespace shell {

// A download starts: returns the destination (the backend's proposal when it
// is an absolute path) and tells the page.
std::string on_platform_download_started(Context& context, webview::WebView& view,
                                         const url::Url& source, std::string proposed);

// A download ended, successfully or not: tells the page.
void on_platform_download_finished(Context& context, webview::WebView& view, const url::Url& source,
                                   bool ok);

}  // namespace shell
