// The body of a desktop notification as the notification server reads it.
#pragma once

#include <string>
#include <string_view>

namespace webview::gtk {

// Servers that announce "body-markup" read the body as markup: "&", "<" and
// ">" become entities so that the text shows as written. Other servers show
// the body as it is.
std::string notification_body(std::string_view text, bool server_reads_markup);

}  // namespace webview::gtk
