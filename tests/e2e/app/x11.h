// Top-level windows of a process on the X display, seen and closed as a
// window manager would.
#pragma once

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <sys/types.h>

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace app_e2e {

class Display {
 public:
  Display() {
    // The server may be resetting after its last client left: try again.
    for (int attempt = 0; attempt < 100 && display_ == nullptr; ++attempt) {
      display_ = XOpenDisplay(nullptr);
      if (display_ == nullptr) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (display_ == nullptr) throw std::runtime_error("no X display");
    // Windows come and go while we look at them.
    XSetErrorHandler([](::Display*, XErrorEvent*) { return 0; });
  }
  ~Display() { XCloseDisplay(display_); }
  Display(const Display&) = delete;
  Display& operator=(const Display&) = delete;

  // Children of the root window that belong to `pid` and, when given, carry
  // exactly `title`.
  std::vector<Window> windows(pid_t pid, const std::optional<std::string>& title = {}) {
    XSync(display_, False);
    std::vector<Window> found;
    Window root_return = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display_, DefaultRootWindow(display_), &root_return, &parent, &children,
                    &count))
      return found;
    for (unsigned i = 0; i < count; ++i) {
      if (window_pid(children[i]) == pid && input_output(children[i]) &&
          (!title || name(children[i]) == *title))
        found.push_back(children[i]);
    }
    if (children) XFree(children);
    return found;
  }

  std::vector<Window> viewable(pid_t pid, const std::optional<std::string>& title = {}) {
    std::vector<Window> shown;
    for (Window w : windows(pid, title))
      if (is_viewable(w)) shown.push_back(w);
    return shown;
  }

  // "id name viewable" of every window of the process, for failure messages.
  std::string describe(pid_t pid) {
    std::string text;
    for (Window w : windows(pid))
      text += std::to_string(w) + " '" + name(w) + "' " + std::to_string(size(w).first) + "x" +
              std::to_string(size(w).second) + (is_viewable(w) ? " shown" : " hidden") + "; ";
    return text;
  }

  // Width and height of the window, 0×0 when it is gone.
  std::pair<int, int> size(Window window) {
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display_, window, &attributes)) return {0, 0};
    return {attributes.width, attributes.height};
  }

  // The colour drawn at (x, y) of the window, as 0xRRGGBB; none when the
  // window cannot be read.
  std::optional<unsigned long> pixel(Window window, int x, int y) {
    XImage* image = XGetImage(display_, window, x, y, 1, 1, AllPlanes, ZPixmap);
    if (image == nullptr) return std::nullopt;
    const unsigned long raw = XGetPixel(image, 0, 0);
    const auto channel = [raw](unsigned long mask) {
      if (mask == 0) return 0ul;
      int shift = 0;
      while (((mask >> shift) & 1ul) == 0) ++shift;
      return (raw & mask) >> shift;
    };
    const unsigned long rgb = (channel(image->red_mask) << 16) | (channel(image->green_mask) << 8) |
                              channel(image->blue_mask);
    XDestroyImage(image);
    return rgb;
  }

  bool is_viewable(Window window) {
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display_, window, &attributes)) return false;
    return attributes.map_state == IsViewable;
  }

  // What a window manager sends when the user clicks the close button.
  // The title as the desktop shows it (_NET_WM_NAME, UTF-8).
  std::string title(Window window) {
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    std::string result;
    if (XGetWindowProperty(display_, window, XInternAtom(display_, "_NET_WM_NAME", False), 0, 1024,
                           False, XInternAtom(display_, "UTF8_STRING", False), &type, &format,
                           &items, &after, &data) == Success &&
        data != nullptr && format == 8)
      result.assign(reinterpret_cast<char*>(data), items);
    if (data) XFree(data);
    return result;
  }

  void request_close(Window window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display_, window, False, NoEventMask, &event);
    XFlush(display_);
  }

 private:
  std::optional<pid_t> window_pid(Window window) {
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    const Atom pid_atom = XInternAtom(display_, "_NET_WM_PID", False);
    std::optional<pid_t> pid;
    if (XGetWindowProperty(display_, window, pid_atom, 0, 1, False, XA_CARDINAL, &type, &format,
                           &items, &after, &data) == Success &&
        data != nullptr && items == 1 && format == 32)
      pid = static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data));
    if (data) XFree(data);
    return pid;
  }

  // GDK's hidden client leader is an input-only window; real windows are not.
  bool input_output(Window window) {
    XWindowAttributes attributes{};
    return XGetWindowAttributes(display_, window, &attributes) && attributes.c_class == InputOutput;
  }

  std::string name(Window window) {
    char* text = nullptr;
    std::string result;
    if (XFetchName(display_, window, &text) && text != nullptr) result = text;
    if (text) XFree(text);
    return result;
  }

  ::Display* display_ = nullptr;
};

}  // namespace app_e2e
