// Menu shortcuts written "CmdOrCtrl+Shift+H" turned into GTK accelerator
// strings ("<Primary><Shift>h").
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace webview::gtk {

// None when the text names no key or an unknown modifier.
std::optional<std::string> to_gtk_accelerator(std::string_view accelerator);

}  // namespace webview::gtk
