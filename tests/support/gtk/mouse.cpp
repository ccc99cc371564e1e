/*
 * Simulates a right click on a window's web view. The press and release events are built on the
 * view's own GdkWindow and passed to gtk_main_do_event. The view holds a reference between the two
 * events, so a press that destroys it leaves a valid widget for the realized check.
 */
#include "mouse.h"

#include <memory>

#include "webview/gtk/window_impl.h"

namespace webview::gtk::testing {
namespace {

struct EventFree {
  void operator()(GdkEvent* event) const { gdk_event_free(event); }
};
using EventPtr = std::unique_ptr<GdkEvent, EventFree>;

void dispatch(GtkWidget* view, GdkEventType type, double x, double y) {
  EventPtr event(gdk_event_new(type));
  GdkWindow* window = gtk_widget_get_window(view);
  event->button.window = GDK_WINDOW(g_object_ref(window));
  event->button.send_event = FALSE;
  event->button.time = GDK_CURRENT_TIME;
  event->button.x = x;
  event->button.y = y;
  int origin_x = 0;
  int origin_y = 0;
  gdk_window_get_origin(window, &origin_x, &origin_y);
  // Root coordinates are the window's screen origin plus (x, y). An origin of (100, 50) and a
  // click at (10, 20) give (110, 70).
  event->button.x_root = origin_x + x;
  event->button.y_root = origin_y + y;
  event->button.button = GDK_BUTTON_SECONDARY;
  // Only the release carries button 3 in its state, since the button is held at that point and not
  // before the press.
  event->button.state = type == GDK_BUTTON_RELEASE ? GDK_BUTTON3_MASK : 0;
  GdkDisplay* display = gtk_widget_get_display(view);
  gdk_event_set_device(event.get(), gdk_seat_get_pointer(gdk_display_get_default_seat(display)));
  gtk_main_do_event(event.get());
}

}  // namespace

bool right_click(webview::Window& window, double x, double y) {
  GtkWidget* view = GTK_WIDGET(static_cast<WindowImpl&>(window).native_view());
  if (!gtk_widget_get_realized(view)) return false;
  g_object_ref(view);
  dispatch(view, GDK_BUTTON_PRESS, x, y);
  if (gtk_widget_get_realized(view)) dispatch(view, GDK_BUTTON_RELEASE, x, y);
  g_object_unref(view);
  return true;
}

}  // namespace webview::gtk::testing
