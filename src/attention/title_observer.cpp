#include <optional>
#include <string>

#include "attention/attention.h"
#include "attention/title_reading.h"
#include "config/config.h"
#include "text/control.h"
#include "text/white_space.h"

namespace attention {

namespace {

constexpr std::string_view kCallTitle = "ZEVA — Appel entrant";
constexpr std::string_view kUnknownCaller = "Un rappel ZEVA vous attend.";
constexpr std::string_view kCallHint = "Ouvrez ZEVA pour rejoindre ou refuser.";
constexpr std::string_view kUnreadTitle = "ZEVA";

std::string unread_body(int64_t previous, int64_t count) {
  // count > previous, so the difference fits in 64 unsigned bits even when
  // previous is negative.
  const uint64_t added = static_cast<uint64_t>(count) - static_cast<uint64_t>(previous);
  return std::to_string(added) + " nouvel(s) élément(s) : notifications ZEVA (" +
         std::to_string(count) + " non lu(s) au total).";
}

std::string window_title(std::string_view page_title) {
  const std::string_view trimmed = text::trim_white_space(page_title);
  std::string title(trimmed);
  if (!title.empty()) title += " — ";
  title += config::kProductName;
  return title;
}

}  // namespace

void on_platform_title_changed(webview::App& app, Attention& attention, webview::Window& window,
                               std::string_view title) {
  const TitleSignals now = read_title(title);

  // Each change compares with exactly what the previous change stored.
  const int64_t previous_unread = attention.last_unread.exchange(now.unread);
  const bool previous_call = attention.call_active.exchange(now.call);

  app.set_badge(now.unread >= 1 ? std::optional<int64_t>(now.unread) : std::nullopt);

  // A rise seen while the window has focus is absorbed, as is one we cannot
  // place because the focus cannot be read.
  const auto focused = window.is_focused();
  if (focused && !*focused) {
    if (!previous_call && now.call) {
      (void)window.request_attention(webview::AttentionKind::critical);
      // A name written to mislead (reversed by an override, broken over
      // lines) reaches the desktop as plain characters.
      const std::string caller = text::without_controls(now.caller);
      std::string body(caller.empty() ? kUnknownCaller : caller);
      body += '\n';
      body += kCallHint;
      app.notify(std::string(kCallTitle), std::move(body));
    } else if (now.unread > previous_unread) {
      (void)window.request_attention(webview::AttentionKind::informational);
      app.notify(std::string(kUnreadTitle), unread_body(previous_unread, now.unread));
    }
  }

  (void)window.set_title(window_title(text::without_controls(title)));
}

}  // namespace attention
