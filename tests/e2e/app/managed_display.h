// A display of the test's own with a real window manager (Openbox) on it:
// windows are framed, focused and closed the way a desktop does it, and keys
// come from the X server's test extension, as from a keyboard. Its own
// display, so that the window manager touches no other test's windows.
#pragma once

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "process.h"

namespace app_e2e {

class ManagedDisplay {
 public:
  explicit ManagedDisplay(const std::filesystem::path& output_stem) {
    // The server picks a free display and writes its number.
    server_ = std::make_unique<Process>(
        std::vector<std::string>{"Xvfb", "-displayfd", "1", "-screen", "0", "1920x1200x24",
                                 "-nolisten", "tcp", "-noreset"},
        current_env(), output_stem.string() + "-xvfb");
    if (!wait_until([&] { return server_->out().find('\n') != std::string::npos; },
                    std::chrono::seconds(30)))
      throw std::runtime_error("no X server: " + server_->err());
    name_ = ":" + server_->out().substr(0, server_->out().find('\n'));
    display_ = XOpenDisplay(name_.c_str());
    if (display_ == nullptr) throw std::runtime_error("cannot open " + name_);
    XSetErrorHandler([](::Display*, XErrorEvent*) { return 0; });
    int event = 0, error = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(display_, &event, &error, &major, &minor))
      throw std::runtime_error("no XTEST on " + name_);

    Env env = current_env();
    env["DISPLAY"] = name_;
    manager_ = std::make_unique<Process>(std::vector<std::string>{"openbox", "--sm-disable"}, env,
                                         output_stem.string() + "-openbox");
    // Ready once it has announced itself on the root window.
    if (!wait_until([&] { return root_window_property("_NET_SUPPORTING_WM_CHECK").has_value(); },
                    std::chrono::seconds(30)))
      throw std::runtime_error("no window manager: " + manager_->err());
  }
  ~ManagedDisplay() {
    manager_.reset();
    XCloseDisplay(display_);
    server_.reset();
  }
  ManagedDisplay(const ManagedDisplay&) = delete;
  ManagedDisplay& operator=(const ManagedDisplay&) = delete;

  // ":N", for the DISPLAY of the programs shown here.
  const std::string& name() const { return name_; }

  // The windows the window manager manages for `pid`, shown or not.
  std::vector<Window> clients(pid_t pid) {
    XSync(display_, False);
    std::vector<Window> found;
    for (Window window : window_list(root(), "_NET_CLIENT_LIST"))
      if (cardinal(window, "_NET_WM_PID") == static_cast<unsigned long>(pid))
        found.push_back(window);
    return found;
  }

  // Shown clients of `pid`; with `dialogs`, only those transient for another
  // window, else only the others.
  std::vector<Window> shown(pid_t pid, bool dialogs = false) {
    std::vector<Window> found;
    for (Window window : clients(pid)) {
      Window parent = 0;
      const bool transient = XGetTransientForHint(display_, window, &parent) && parent != 0;
      if (transient == dialogs && is_viewable(window)) found.push_back(window);
    }
    return found;
  }

  bool is_viewable(Window window) {
    XWindowAttributes attributes{};
    return XGetWindowAttributes(display_, window, &attributes) &&
           attributes.map_state == IsViewable;
  }

  std::pair<int, int> size(Window window) {
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display_, window, &attributes)) return {0, 0};
    return {attributes.width, attributes.height};
  }

  std::optional<Window> active() {
    const auto windows = window_list(root(), "_NET_ACTIVE_WINDOW");
    if (windows.empty() || windows.front() == 0) return std::nullopt;
    return windows.front();
  }

  // What a taskbar does when the user picks the window.
  void activate(Window window) { send_to_root(window, "_NET_ACTIVE_WINDOW", {2, CurrentTime}); }
  // What the close button of the window's frame does.
  void close(Window window) { send_to_root(window, "_NET_CLOSE_WINDOW", {CurrentTime, 2}); }

  // A key pressed and released with modifiers held (keysyms), on the
  // window that has the keyboard.
  void key(KeySym key, const std::vector<KeySym>& modifiers = {}) {
    for (KeySym modifier : modifiers) fake(modifier, true);
    fake(key, true);
    fake(key, false);
    for (auto it = modifiers.rbegin(); it != modifiers.rend(); ++it) fake(*it, false);
    XSync(display_, False);
  }

  // Lower-case letters and spaces, typed.
  void type(const std::string& text) {
    for (const char c : text) key(c == ' ' ? XK_space : XStringToKeysym(std::string(1, c).c_str()));
  }

  std::string describe(pid_t pid) {
    std::string text;
    for (Window window : clients(pid)) {
      Window parent = 0;
      text += std::to_string(window) + (is_viewable(window) ? " shown" : " hidden") +
              (XGetTransientForHint(display_, window, &parent) && parent ? " dialog" : "") + " " +
              std::to_string(size(window).first) + "x" + std::to_string(size(window).second) + "; ";
    }
    return text + "active " + std::to_string(active().value_or(0));
  }

 private:
  Window root() const { return DefaultRootWindow(display_); }

  void fake(KeySym key, bool press) {
    const KeyCode code = XKeysymToKeycode(display_, key);
    if (code == 0) throw std::runtime_error("no key for " + std::to_string(key));
    XTestFakeKeyEvent(display_, code, press ? True : False, CurrentTime);
  }

  void send_to_root(Window window, const char* message, std::vector<long> data) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display_, message, False);
    event.xclient.format = 32;
    for (std::size_t i = 0; i < data.size() && i < 5; ++i) event.xclient.data.l[i] = data[i];
    XSendEvent(display_, root(), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XFlush(display_);
  }

  std::optional<unsigned long> root_window_property(const char* name) {
    const auto windows = window_list(root(), name);
    if (windows.empty()) return std::nullopt;
    return windows.front();
  }

  std::vector<Window> window_list(Window window, const char* name) {
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<Window> found;
    if (XGetWindowProperty(display_, window, XInternAtom(display_, name, False), 0, 4096, False,
                           AnyPropertyType, &type, &format, &items, &after, &data) == Success &&
        data != nullptr && format == 32) {
      const auto* values = reinterpret_cast<unsigned long*>(data);
      found.assign(values, values + items);
    }
    if (data) XFree(data);
    return found;
  }

  std::optional<unsigned long> cardinal(Window window, const char* name) {
    const auto values = window_list(window, name);
    if (values.empty()) return std::nullopt;
    return values.front();
  }

  std::unique_ptr<Process> server_;
  std::unique_ptr<Process> manager_;
  std::string name_;
  ::Display* display_ = nullptr;
};

}  // namespace app_e2e
