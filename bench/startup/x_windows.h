// Top-level windows on the X display, seen as a window manager sees them.
#pragma once

#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>

namespace bench {

class XWindows {
 public:
  // Throws std::runtime_error without a display.
  XWindows();
  ~XWindows();
  XWindows(const XWindows&) = delete;
  XWindows& operator=(const XWindows&) = delete;

  // Whether a viewable top-level window belongs to `pid` (by _NET_WM_PID)
  // and, when `title` is given, carries exactly that title.
  bool shown(pid_t pid, const std::optional<std::string>& title = {});

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace bench
