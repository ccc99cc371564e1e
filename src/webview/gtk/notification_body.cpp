/*
 * Returns the text as it is unless the server reads markup; in that case it is HTML-escaped as
 * plain text.
 */
#include "webview/gtk/notification_body.h"

#include "text/html.h"

namespace webview::gtk {

std::string notification_body(std::string_view text, bool server_reads_markup) {
  if (!server_reads_markup) return std::string(text);
  return text::escape_html(text, text::HtmlEscape::text_only);
}

}  // namespace webview::gtk
