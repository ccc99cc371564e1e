// What a frame of another origin than the top page's may not ask for.
#pragma once

#include <string>

namespace webview::gtk {

// Run at document start in every frame of a page window. The engine's
// permission requests do not say which frame asks, so a frame whose origin
// is not the top page's (a sandboxed frame, whose origin is opaque, or one of
// another site) is refused in the page: capture devices, their list and the
// clipboard's content, delegated to it or not. Its own scripts cannot undo
// it: the refusals replace the engine's methods for good in its realm. The
// engine injects nothing into a frame's first, empty document, which a frame
// of another site could reach in a child frame still loading: windows that
// must be sure never let such a frame load, as the platform's do; a sandboxed
// frame cannot reach even its own child frames.
std::string frame_guard_script();

}  // namespace webview::gtk
