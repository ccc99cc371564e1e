// Downloads of platform pages: straight into the Downloads folder, with
// notices in the page that started them.
#pragma once

#include <string>

#include "shell/context.h"
#include "url/url.h"
#include "webview/window.h"

namespace shell {

// Whether a page of the server may save this address as a download though it
// may never show it: a blob: URL of the server's origin, or a data: URL (the
// window shows only the server's pages, so only they can ask for one).
bool is_page_export(const url::Origin& server, const url::Url& target);

// A download starts: returns the destination (the backend's proposal when it
// is an absolute path) and tells the page.
std::string on_platform_download_started(Context& context, webview::WebView& view,
                                         webview::DownloadId download, const url::Url& source,
                                         std::string proposed);

// A download ended, successfully or not: tells the page, naming the file
// recorded at its start.
void on_platform_download_finished(Context& context, webview::WebView& view,
                                   webview::DownloadId download, const url::Url& source, bool ok);

}  // namespace shell
