/*
 * Translates the engine's reports into the seam's plain terms: a permission request becomes a kind
 * plus the origin of the page the view shows, and a load's GError becomes a failure kind or is
 * recognised as an interruption. The helpers in the anonymous namespace feed describe_permission
 * only, while failure_kind and is_interruption each read nothing but the error's domain and code.
 */
#include "webview/gtk/page_requests.h"

#include <optional>

namespace webview::gtk {

namespace {

// A view with no URI yet, or one that does not parse, yields an opaque origin.
url::Origin shown_origin(WebKitWebView* view) {
  const char* uri = webkit_web_view_get_uri(view);
  if (!uri) return url::Origin::opaque();
  const auto parsed = url::Url::parse(uri);
  return parsed ? parsed->origin() : url::Origin::opaque();
}

PermissionKind kind_of(WebKitPermissionRequest* request) {
  if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
    auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
    // Display comes first, so a screen share that also asks for sound counts as screen.
    if (webkit_user_media_permission_is_for_display_device(media)) return PermissionKind::screen;
    // Sound and picture together are a camera request as a whole.
    if (webkit_user_media_permission_is_for_video_device(media)) return PermissionKind::camera;
    if (webkit_user_media_permission_is_for_audio_device(media)) {
      return PermissionKind::microphone;
    }
    // A media request for neither display, video nor audio.
    return PermissionKind::other;
  }
  if (WEBKIT_IS_DEVICE_INFO_PERMISSION_REQUEST(request)) return PermissionKind::device_list;
  if (WEBKIT_IS_CLIPBOARD_PERMISSION_REQUEST(request)) return PermissionKind::clipboard_read;
  if (WEBKIT_IS_GEOLOCATION_PERMISSION_REQUEST(request)) return PermissionKind::geolocation;
  if (WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request)) return PermissionKind::notifications;
  return PermissionKind::other;
}

}  // namespace

PermissionRequest describe_permission(WebKitWebView* view, WebKitPermissionRequest* request) {
  return PermissionRequest{kind_of(request), shown_origin(view)};
}

LoadFailureKind failure_kind(const GError* error) {
  // A null error, like an unknown domain, is other.
  if (!error) return LoadFailureKind::other;
  if (error->domain == G_TLS_ERROR) return LoadFailureKind::tls;
  // Only a timeout is told apart; every other I/O code counts as network.
  if (error->domain == G_IO_ERROR) {
    return error->code == G_IO_ERROR_TIMED_OUT ? LoadFailureKind::timeout
                                               : LoadFailureKind::network;
  }
  if (error->domain == G_RESOLVER_ERROR) return LoadFailureKind::network;
  // Only transport and generic failures are network; any other WebKit network code, a cancellation
  // included, gives other.
  if (error->domain == WEBKIT_NETWORK_ERROR) {
    return error->code == WEBKIT_NETWORK_ERROR_TRANSPORT ||
                   error->code == WEBKIT_NETWORK_ERROR_FAILED
               ? LoadFailureKind::network
               : LoadFailureKind::other;
  }
  return LoadFailureKind::other;
}

bool is_interruption(const GError* error) {
  if (!error) return false;
  if (error->domain == WEBKIT_NETWORK_ERROR) return error->code == WEBKIT_NETWORK_ERROR_CANCELLED;
  // Every policy error counts, whatever its code.
  if (error->domain == WEBKIT_POLICY_ERROR) return true;
  if (error->domain == G_IO_ERROR) return error->code == G_IO_ERROR_CANCELLED;
  return false;
}

}  // namespace webview::gtk
