// What a frame of another origin than the top page's may not ask for.
#pragma once

#include <string>

namespace webview::gtk {

// Run at document start in every frame of a page window. The engine's
// permission requests do not say which frame asks, so a frame whose origin
// is not the top page's (a sandboxed frame, whose origin is opaque, or one of
// another site) is refused in the page: capture devices, their list and the
// clipboard's content, delegated to it or not. Its own scripts cannot undo it
// (the refusals replace the engine's methods for good in its realm), and no
// realm where the originals remain is reachable from it: such a realm would
// be of the top page's origin.
std::string frame_guard_script();

}  // namespace webview::gtk
