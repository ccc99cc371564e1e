/*
 * Wraps one Xlib connection for tests that inspect a process's top-level windows the way a window
 * manager would. The constructor opens the default display, retrying while the server is
 * unavailable. It also installs a process-wide error handler that ignores every X error, so a
 * query on a window that vanished just fails and yields an empty or zero result. windows() lists
 * root children whose _NET_WM_PID matches and whose class is InputOutput; viewable(), shown() and
 * describe() all build on it. Xlib-allocated data is freed before each method returns, and the
 * connection is closed once, in the destructor, since copying is deleted.
 */
#include "x_display.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <chrono>
#include <stdexcept>
#include <thread>

namespace test_x11 {

Display::Display() {
  // The server may be resetting after its last client left: try again.
  for (int attempt = 0; attempt < 100 && display_ == nullptr; ++attempt) {
    display_ = XOpenDisplay(nullptr);
    if (display_ == nullptr) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  if (display_ == nullptr) throw std::runtime_error("no X display");
  // Windows come and go while we look at them.
  XSetErrorHandler([](::Display*, XErrorEvent*) { return 0; });
}

Display::~Display() {
  XCloseDisplay(display_);
}

std::vector<Window> Display::windows(pid_t pid, const std::optional<std::string>& name_wanted) {
  // Flushes this connection and waits until the server has processed every request already sent,
  // before the tree is read.
  XSync(display_, False);
  std::vector<Window> found;
  Window root_return = 0, parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  // Only direct children of the root are examined, not nested windows; if XQueryTree fails, the
  // empty list is returned.
  if (!XQueryTree(display_, DefaultRootWindow(display_), &root_return, &parent, &children, &count))
    return found;
  for (unsigned i = 0; i < count; ++i) {
    // window_pid gives nullopt when the property is missing or malformed, and nullopt never equals
    // a pid, so such windows are skipped.
    if (window_pid(children[i]) == pid && input_output(children[i]) &&
        (!name_wanted || name(children[i]) == *name_wanted))
      found.push_back(children[i]);
  }
  // The child array belongs to Xlib and has to be released with XFree.
  if (children) XFree(children);
  return found;
}

std::vector<Window> Display::viewable(pid_t pid, const std::optional<std::string>& name_wanted) {
  std::vector<Window> shown;
  for (Window w : windows(pid, name_wanted))
    if (is_viewable(w)) shown.push_back(w);
  return shown;
}

bool Display::shown(pid_t pid, const std::optional<std::string>& wanted) {
  // Filters on the _NET_WM_NAME title over every viewable window of the process, whereas windows()
  // filters on WM_NAME.
  for (Window w : viewable(pid))
    if (!wanted || title(w) == *wanted) return true;
  return false;
}

std::string Display::describe(pid_t pid) {
  std::string text;
  // Each window is queried separately for its name, its size (twice) and its map state; a window
  // gone meanwhile shows as "0x0 hidden".
  for (Window w : windows(pid))
    text += std::to_string(w) + " '" + name(w) + "' " + std::to_string(size(w).first) + "x" +
            std::to_string(size(w).second) + (is_viewable(w) ? " shown" : " hidden") + "; ";
  return text;
}

std::pair<int, int> Display::size(Window window) {
  XWindowAttributes attributes{};
  // Fails once the window no longer exists; the silent error handler turns that into {0, 0}
  // instead of an abort.
  if (!XGetWindowAttributes(display_, window, &attributes)) return {0, 0};
  return {attributes.width, attributes.height};
}

std::optional<unsigned long> Display::pixel(Window window, int x, int y) {
  // Reads a single 1×1 Z-pixmap image at (x, y); nullopt when the window is gone or the area can't
  // be read.
  XImage* image = XGetImage(display_, window, x, y, 1, 1, AllPlanes, ZPixmap);
  if (image == nullptr) return std::nullopt;
  const unsigned long raw = XGetPixel(image, 0, 0);
  // Shifts the masked bits down to bit 0: with red mask 0xFF0000 and raw 0x123456 the shift is 16
  // and the result is 0x12. A zero mask yields 0.
  const auto channel = [raw](unsigned long mask) {
    if (mask == 0) return 0ul;
    int shift = 0;
    while (((mask >> shift) & 1ul) == 0) ++shift;
    return (raw & mask) >> shift;
  };
  // Packs 8 bits per channel into 0xRRGGBB, so it assumes each channel value fits in 8 bits.
  const unsigned long rgb = (channel(image->red_mask) << 16) | (channel(image->green_mask) << 8) |
                            channel(image->blue_mask);
  XDestroyImage(image);
  return rgb;
}

bool Display::is_viewable(Window window) {
  XWindowAttributes attributes{};
  if (!XGetWindowAttributes(display_, window, &attributes)) return false;
  // IsViewable requires the window and all its ancestors to be mapped, so a mapped window under an
  // unmapped parent counts as hidden.
  return attributes.map_state == IsViewable;
}

std::string Display::title(Window window) {
  Atom type = 0;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  std::string result;
  // Requests up to 1024 32-bit units of UTF8_STRING. Only 8-bit data is accepted, copied by the
  // returned item count, so an empty result means absent, wrong-typed or empty.
  if (XGetWindowProperty(display_, window, XInternAtom(display_, "_NET_WM_NAME", False), 0, 1024,
                         False, XInternAtom(display_, "UTF8_STRING", False), &type, &format, &items,
                         &after, &data) == Success &&
      data != nullptr && format == 8)
    result.assign(reinterpret_cast<char*>(data), items);
  if (data) XFree(data);
  return result;
}

void Display::request_close(Window window) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  // A WM_PROTOCOLS client message carrying WM_DELETE_WINDOW; the client itself decides whether to
  // close.
  event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display_, window, False, NoEventMask, &event);
  // Flushes so the event leaves at once instead of waiting in the output buffer.
  XFlush(display_);
}

std::optional<pid_t> Display::window_pid(Window window) {
  Atom type = 0;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  const Atom pid_atom = XInternAtom(display_, "_NET_WM_PID", False);
  std::optional<pid_t> pid;
  // Reads one 32-bit CARDINAL; Xlib hands format-32 items back as long-sized values, which is why
  // the data is read as unsigned long.
  if (XGetWindowProperty(display_, window, pid_atom, 0, 1, False, XA_CARDINAL, &type, &format,
                         &items, &after, &data) == Success &&
      data != nullptr && items == 1 && format == 32)
    pid = static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data));
  if (data) XFree(data);
  return pid;
}

// GDK's hidden client leader is an input-only window; real windows are not.
bool Display::input_output(Window window) {
  XWindowAttributes attributes{};
  return XGetWindowAttributes(display_, window, &attributes) && attributes.c_class == InputOutput;
}

std::string Display::name(Window window) {
  char* text = nullptr;
  std::string result;
  // XFetchName reads WM_NAME into a string allocated by Xlib, freed below whether or not it was
  // set.
  if (XFetchName(display_, window, &text) && text != nullptr) result = text;
  if (text) XFree(text);
  return result;
}

}  // namespace test_x11
