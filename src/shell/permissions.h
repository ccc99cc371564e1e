// What the pages of a platform window may use of the computer, decided in one
// place from the window's server origin, and what the window shows of it.
#pragma once

#include <string_view>

#include "url/url.h"
#include "webview/types.h"
#include "webview/window.h"

namespace shell {

// The note a window shows beside its title while a page listens, and once
// the audio server went away under it (until a page listens again).
inline constexpr std::string_view kMicrophoneNote = "Micro actif";
inline constexpr std::string_view kMicrophoneLostNote = "Micro perdu";

// True grants: the microphone (listening), the list of capture devices it
// goes with and the clipboard read (which the engine asks for only after a
// user gesture), to pages of `server` only. Everything else is refused.
bool on_platform_permission(const url::Origin& server, const webview::PermissionRequest& request);

// Shows « Micro actif » beside the window's title while its microphone
// captures and « Micro perdu » once the audio server went away under it;
// failures are ignored.
void on_platform_capture_changed(webview::Window& window, webview::Microphone microphone);

}  // namespace shell
