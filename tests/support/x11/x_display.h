// Top-level windows of a process on the X display, seen and closed as a
// window manager would.
#pragma once

#include <X11/Xlib.h>
#include <sys/types.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace test_x11 {

class Display {
 public:
  // Throws std::runtime_error without a display.
  Display();
  ~Display();
  Display(const Display&) = delete;
  Display& operator=(const Display&) = delete;

  // Children of the root window that belong to `pid` (by _NET_WM_PID) and,
  // when given, carry exactly `name` (WM_NAME).
  std::vector<Window> windows(pid_t pid, const std::optional<std::string>& name = {});
  // The same, only those shown.
  std::vector<Window> viewable(pid_t pid, const std::optional<std::string>& name = {});
  // Whether a shown window of `pid` carries exactly this title as the
  // desktop shows it (_NET_WM_NAME), or any title without one.
  bool shown(pid_t pid, const std::optional<std::string>& title = {});

  // "id name viewable" of every window of the process, for failure messages.
  std::string describe(pid_t pid);
  // Width and height of the window, 0×0 when it is gone.
  std::pair<int, int> size(Window window);
  // The colour drawn at (x, y) of the window, as 0xRRGGBB; none when the
  // window cannot be read.
  std::optional<unsigned long> pixel(Window window, int x, int y);
  bool is_viewable(Window window);
  // The title as the desktop shows it (_NET_WM_NAME, UTF-8).
  std::string title(Window window);
  // What a window manager sends when the user clicks the close button.
  void request_close(Window window);

 private:
  std::optional<pid_t> window_pid(Window window);
  bool input_output(Window window);
  std::string name(Window window);

  ::Display* display_ = nullptr;
};

}  // namespace test_x11
