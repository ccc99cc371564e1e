// The script injected at document start into every platform page.
#pragma once

#include <string>
#include <string_view>

namespace shell {

// `window.ZEVADesktopShell=Object.freeze({version:…,os:…,settingsRoute:…});`
std::string shell_descriptor();

// The embedded platform-toolbar.js, byte for byte.
std::string_view toolbar_script();

// The descriptor line, a line feed, then the toolbar script.
std::string page_init_script();

}  // namespace shell
