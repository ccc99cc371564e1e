// Windows and their web views, as the application sees them. Objects are owned
// by the App and reached by label; never keep a pointer across events, since a
// window may close in between.
#pragma once

#include <expected>
#include <functional>
#include <string>
#include <string_view>

#include "webview/types.h"

namespace webview {

using Status = std::expected<void, std::string>;
using EvalResult = std::expected<std::string, std::string>;  // JSON text of the value

class WebView {
 public:
  virtual ~WebView() = default;
  virtual Window& window() = 0;
  virtual std::expected<std::string, std::string> current_url() const = 0;
  virtual Status load(std::string_view url) = 0;
  // Fire and forget; errors are dropped.
  virtual void eval(std::string script) = 0;
  // The result arrives on the GUI thread as JSON text, or an error text.
  virtual void eval_with_result(std::string script, std::function<void(EvalResult)> done) = 0;
  virtual Status reload() = 0;
  virtual Status set_zoom(double factor) = 0;
  virtual double zoom() const = 0;
};

class Window {
 public:
  virtual ~Window() = default;
  virtual const std::string& label() const = 0;
  virtual WebView& web_view() = 0;

  virtual Status show() = 0;
  virtual Status hide() = 0;
  virtual Status unminimize() = 0;
  virtual Status focus() = 0;
  // Asks to close, as the user would. A window that shows platform pages has
  // its page asked first (the page may have the user asked whether to leave)
  // and closes once it agreed, before this returns when it has nothing to
  // ask; never when the user chose to stay. The close-request handler runs
  // just before the window closes.
  virtual Status close() = 0;

  virtual std::expected<bool, std::string> is_focused() const = 0;
  virtual std::expected<bool, std::string> is_visible() const = 0;
  virtual std::expected<bool, std::string> is_maximized() const = 0;
  virtual std::expected<bool, std::string> is_minimized() const = 0;
  virtual std::expected<Size, std::string> inner_size_physical() const = 0;
  virtual std::expected<double, std::string> scale_factor() const = 0;

  virtual Status set_title(std::string_view title) = 0;
  virtual std::string title() const = 0;
  // A short note shown with the title, apart from it (empty: none); the
  // title set by set_title stays what title() returns.
  virtual Status set_title_note(std::string_view note) = 0;
  virtual Status request_attention(AttentionKind kind) = 0;

  // Called when the user (or close()) asks to close, once the page agreed;
  // return false to refuse.
  virtual void on_close_request(std::function<bool()> handler) = 0;
};

}  // namespace webview
