#include "shell/permissions.h"

#include <array>
#include <utility>

namespace shell {

namespace {

using Kind = webview::PermissionKind;

// The platform's own work: listening needs the microphone (and the names of
// the microphones to choose from), pasting into notes reads the clipboard.
// Camera, screen, location and web notifications (attention comes from the
// page title) are never needed.
constexpr std::array<std::pair<Kind, bool>, 8> kGrantedToServer{{
    {Kind::microphone, true},
    {Kind::device_list, true},
    {Kind::clipboard_read, true},
    {Kind::camera, false},
    {Kind::screen, false},
    {Kind::geolocation, false},
    {Kind::notifications, false},
    {Kind::other, false},
}};

}  // namespace

bool on_platform_permission(const url::Origin& server, const webview::PermissionRequest& request) {
  // An opaque origin equals nothing, so a page without one of its own (a
  // sandboxed frame, about:blank of another page) is refused as well.
  if (server.is_opaque() || !(request.origin == server)) return false;
  for (const auto& [kind, granted] : kGrantedToServer) {
    if (kind == request.kind) return granted;
  }
  return false;
}

void on_platform_capture_changed(webview::Window& window, webview::Microphone microphone) {
  std::string_view note;
  if (microphone == webview::Microphone::active) note = kMicrophoneNote;
  if (microphone == webview::Microphone::lost) note = kMicrophoneLostNote;
  (void)window.set_title_note(note);
}

}  // namespace shell
