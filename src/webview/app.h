// The application as its modules see it: windows by label, menus,
// notifications, badge, system opener, worker tasks and the GUI thread.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "webview/commands.h"
#include "webview/types.h"
#include "webview/window.h"

namespace webview {

class App {
 public:
  virtual ~App() = default;

  // Builds and shows a window (unless the WindowSpec asks for maximized, which shows it
  // maximized). Fails when the label is taken or the backend refuses.
  virtual std::expected<Window*, std::string> create_window(WindowSpec spec) = 0;
  // Builds ahead, hidden and showing no page, what create_window would build
  // for this spec (its URL is not loaded), so that the window's page starts
  // sooner: the next create_window with the same label, start scripts and
  // bridge takes it. Until then no window of that label exists; one left
  // unused is dropped after a while. Backends without such a cost ignore it.
  virtual void prepare_window(WindowSpec spec) { (void)spec; }
  virtual Window* window(std::string_view label) = 0;  // nullptr when absent
  virtual std::vector<Window*> windows() = 0;

  virtual void set_menu(MenuBar menu, std::function<void(std::string_view id)> on_event) = 0;
  virtual void set_command_router(CommandRouter router) = 0;

  // Desktop notification with a title and a body only.
  virtual void notify(std::string title, std::string body) = 0;
  // Launcher badge: a count, or none to remove it.
  virtual void set_badge(std::optional<int64_t> count) = 0;
  // Starts a child with this argument vector (no shell), without waiting.
  virtual void spawn_process(std::vector<std::string> argv) = 0;

  // Runs on the GUI thread later. Safe from any thread.
  virtual void post_to_gui(std::function<void()> task) = 0;
  // Runs on a worker thread. Safe from any thread.
  virtual void run_task(std::function<void()> task) = 0;

  // The user's Downloads folder as the desktop reports it (none if unknown).
  virtual std::optional<std::string> downloads_dir() const = 0;

  // The folder of the pages' data (sign-ins, offline copies) when it could
  // not be written: the data then lives in memory for this run only.
  virtual std::optional<std::string> unwritable_data_dir() const = 0;

  // Gives up this copy's claim to be the running copy (without a session bus,
  // the lock it holds), so that a copy started next runs as the first one;
  // a restart into a new version calls it just before starting that copy.
  virtual void release_single_instance() = 0;

  // Asks the page of every window that shows platform pages, one after the
  // other, whether it may end: the engine runs the page's own handler, which
  // may have the user asked whether to leave. `done(true)` once every page
  // agreed (before this returns when none has anything to ask), `done(false)`
  // as soon as the user chose to stay on one. No window closes either way.
  virtual void ask_pages(std::function<void(bool may_end)> done) = 0;
  // Ends the application now; the pages are not asked (see ask_pages).
  virtual void quit() = 0;
};

}  // namespace webview
