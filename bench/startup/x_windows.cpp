/*
 * Answers whether a process has a viewable top-level window by reading the _NET_WM_PID and
 * _NET_WM_NAME properties of the root window's children. The constructor opens the display and
 * interns the three atoms once, and Impl keeps them with the connection. Its two readers turn one
 * window's properties into a pid or a UTF-8 title and free the Xlib buffer each time. shown walks
 * the root's current children on every call.
 */
#include "x_windows.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <stdexcept>

namespace bench {

struct XWindows::Impl {
  Display* display = nullptr;
  Atom pid_atom = 0;
  Atom name_atom = 0;
  Atom utf8_atom = 0;

  std::optional<pid_t> pid_of(Window window) {
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    std::optional<pid_t> pid;
    // Asks for one 32-bit item; Xlib hands format-32 data back as an array of long, hence the read
    // through unsigned long.
    if (XGetWindowProperty(display, window, pid_atom, 0, 1, False, XA_CARDINAL, &type, &format,
                           &items, &after, &data) == Success &&
        data && items == 1 && format == 32) {
      pid = static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data));
    }
    if (data) XFree(data);
    return pid;
  }

  std::string title_of(Window window) {
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    std::string title;
    // The length is counted in 32-bit units, so at most 4096 bytes come back; for format 8, items
    // is the byte count.
    if (XGetWindowProperty(display, window, name_atom, 0, 1024, False, utf8_atom, &type, &format,
                           &items, &after, &data) == Success &&
        data && format == 8) {
      title.assign(reinterpret_cast<char*>(data), items);
    }
    if (data) XFree(data);
    return title;
  }
};

XWindows::XWindows() : impl_(std::make_unique<Impl>()) {
  impl_->display = XOpenDisplay(nullptr);
  if (!impl_->display) throw std::runtime_error("no X display");
  // Windows come and go while they are looked at.
  XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  impl_->pid_atom = XInternAtom(impl_->display, "_NET_WM_PID", False);
  impl_->name_atom = XInternAtom(impl_->display, "_NET_WM_NAME", False);
  impl_->utf8_atom = XInternAtom(impl_->display, "UTF8_STRING", False);
}

XWindows::~XWindows() {
  XCloseDisplay(impl_->display);
}

bool XWindows::shown(pid_t pid, const std::optional<std::string>& title) {
  Display* display = impl_->display;
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
    return false;
  }
  bool found = false;
  for (unsigned i = 0; i < count && !found; ++i) {
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, children[i], &attributes) ||
        attributes.map_state != IsViewable) {
      continue;
    }
    // A window without a readable pid gives nullopt, which never equals pid.
    if (impl_->pid_of(children[i]) != pid) continue;
    // With no title given, the first viewable window of the pid is enough; the title is read only
    // after the pid matches.
    found = !title || impl_->title_of(children[i]) == *title;
  }
  if (children) XFree(children);
  return found;
}

}  // namespace bench
