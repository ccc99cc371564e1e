// Menu shortcuts written "CmdOrCtrl+Shift+H" turned into GTK accelerator
// strings ("<Primary><Shift>h").
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace webview::gtk {

// None when the text names no key or an unknown modifier.
std::optional<std::string> to_gtk_accelerator(std::string_view accelerator);

// Every GTK accelerator that should trigger the shortcut: the one above,
// then the keys that users expect to act the same: "=" and "+" for each
// other (Ctrl++ is Ctrl+Shift+= on many layouts, a key of its own on
// others), and the keypad's +, − and digits. Empty when the text is invalid.
std::vector<std::string> to_gtk_accelerators(std::string_view accelerator);

}  // namespace webview::gtk
