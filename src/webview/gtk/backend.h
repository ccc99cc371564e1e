// The GTK 3 + WebKitGTK implementation of webview::App. One per process in the
// application (built by run()); tests build their own and own the main loop.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "webview/app.h"
#include "webview/gtk/gobject_ptr.h"
#include "webview/gtk/options.h"
#include "webview/gui_reply.h"

namespace webview::gtk {

class Appearance;
class Downloads;
class Notifier;
class WindowImpl;

// Whether web content would be rasterised on the CPU even with hardware
// acceleration: no GPU render node in `dri_dir` (/dev/dri), or Mesa told to
// use software (the value of LIBGL_ALWAYS_SOFTWARE, null when unset).
bool renders_in_software(const std::filesystem::path& dri_dir, const char* libgl_always_software);

class Backend final : public webview::App {
 public:
  // Registers a GtkApplication of its own (not unique; GTK is initialised
  // by its start-up) and builds the backend on it; the caller runs the main
  // loop. GTK keeps a registered application alive for the whole process,
  // so a process that builds several backends should build them on one
  // application with create_for (the test harness does).
  static std::expected<std::unique_ptr<Backend>, std::string> create(Options options);
  // On an application that is registered (and so started) already.
  static std::expected<std::unique_ptr<Backend>, std::string> create_for(
      Options options, GtkApplication* application);

  ~Backend() override;
  Backend(const Backend&) = delete;
  Backend& operator=(const Backend&) = delete;

  // webview::App
  std::expected<Window*, std::string> create_window(WindowSpec spec) override;
  void prepare_window(WindowSpec spec) override;
  Window* window(std::string_view label) override;
  std::vector<Window*> windows() override;
  void set_menu(MenuBar menu, std::function<void(std::string_view id)> on_event) override;
  void set_command_router(CommandRouter router) override;
  void notify(std::string title, std::string body) override;
  void set_badge(std::optional<int64_t> count) override;
  void spawn_process(std::vector<std::string> argv) override;
  void post_to_gui(std::function<void()> task) override;
  void run_task(std::function<void()> task) override;
  std::optional<std::string> downloads_dir() const override;
  std::optional<std::string> unwritable_data_dir() const override;
  void release_single_instance() override;
  void ask_pages(std::function<void(bool may_end)> done) override;
  void quit() override;

  // « Quitter »: the application ends once every page agreed to.
  void quit_when_pages_agree();

  // Quitting: every window leaves the screen now, before anything slower.
  void hide_windows();
  // Quitting, once the application has shut down: the pages go, tasks
  // posted from now on never run, and the downloads still running are
  // cancelled. Runs the main loop until the engine has ended them (and
  // removed their partial files), at most until `deadline`; false when some
  // download still runs then.
  bool end_pages_and_downloads(std::chrono::steady_clock::time_point deadline);
  // Quitting on a signal, which the engine's processes may have received as
  // well: nothing is asked of them; the partial files of the downloads
  // still running are removed here and now.
  void abandon_downloads();
  // Waits until the background tasks have ended, at most `limit`; false
  // when some still run.
  bool finish_tasks(std::chrono::milliseconds limit);

  GtkApplication* application() const { return application_.get(); }
  WebKitWebContext* web_context() const { return context_.get(); }
  const Options& options() const { return options_; }
  const CommandRouter& router() const { return router_; }
  bool on_gui_thread() const { return std::this_thread::get_id() == gui_thread_; }
  // The engine's hardware-acceleration policy for every web view.
  WebKitHardwareAccelerationPolicy acceleration_policy() const { return acceleration_; }
  // The engine ends of command replies still awaited by pages.
  const std::shared_ptr<ReplyTargets>& reply_targets() const { return reply_targets_; }

  // Whether the desktop asks for high contrast (its theme or its settings).
  bool high_contrast() const;

  // The settings of the last print, offered again by the next one.
  GObjectPtr<GtkPrintSettings>& print_settings() { return print_settings_; }

  // Spelling in the platform's editors (the launcher's fields opt out in
  // their markup: addresses and names are no prose). Parsing the
  // dictionaries takes a tenth of a second and some 10 MiB, which neither
  // the launcher nor the first frame of a page needs: page windows ask for
  // them on their first key press, or soon after their first page loaded.
  void load_spelling();
  void load_spelling_soon();

  // The window showing this view, if it is still open.
  WindowImpl* find_by_view(WebKitWebView* view);
  // The window that had the focus last, if any.
  WindowImpl* focused_window();
  // Called by a window whose widget is being destroyed.
  void window_destroyed(WindowImpl* window);

 private:
  struct Key {
    explicit Key() = default;
  };

 public:
  Backend(Key, Options options, GObjectPtr<GtkApplication> application);

 private:
  std::expected<void, std::string> init();
  void activate_menu_item(std::size_t index);
  void activate_standard(std::string_view name);
  void clear_graveyard();
  // The window built ahead and every open window go, with their pages.
  void destroy_windows();
  void drop_prepared();
  // Sends the badge count waiting, if any.
  void send_badge();
  // Asks the next page of a round of ask_pages.
  struct PageRound;
  void ask_next_page(std::shared_ptr<PageRound> round);
  bool has_page_windows() const;
  // The desktop session is about to end: pages that would rather stay hold
  // it back until they agreed.
  static void on_query_end(GtkApplication*, gpointer self);
  void release_logout();

  Options options_;
  GObjectPtr<GtkApplication> application_;
  GObjectPtr<WebKitWebContext> context_;
  std::optional<std::filesystem::path> unwritable_data_dir_;
  std::thread::id gui_thread_;
  WebKitHardwareAccelerationPolicy acceleration_ = WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS;
  std::shared_ptr<ReplyTargets> reply_targets_;
  // Set when quitting: tasks posted to the GUI thread are dropped.
  const std::shared_ptr<std::atomic<bool>> gui_closed_ = std::make_shared<std::atomic<bool>>(false);
  GThreadPool* pool_ = nullptr;
  // Tasks pushed to the pool and not ended yet.
  struct TaskCount {
    std::mutex mutex;
    std::condition_variable ended;
    int running = 0;
  };
  const std::shared_ptr<TaskCount> tasks_ = std::make_shared<TaskCount>();
  CommandRouter router_;
  std::map<std::string, std::unique_ptr<WindowImpl>, std::less<>> windows_;
  // Windows whose widget is gone; freed from an idle callback so that a
  // window may be closed from inside one of its own handlers.
  std::vector<std::unique_ptr<WindowImpl>> graveyard_;
  guint graveyard_source_ = 0;
  bool spelling_loaded_ = false;
  // A web view was built: the engine's network process runs from then on.
  bool engine_started_ = false;
  guint spelling_source_ = 0;
  // A window built ahead by prepare_window, with the window description it was built from.
  struct Prepared;
  std::unique_ptr<Prepared> prepared_;
  std::vector<std::string> menu_ids_;
  std::vector<std::string> menu_actions_;
  std::function<void(std::string_view)> on_menu_event_;
  std::unique_ptr<Downloads> downloads_;
  GObjectPtr<GtkPrintSettings> print_settings_;
  std::unique_ptr<Appearance> appearance_;
  std::unique_ptr<Notifier> notifier_;
  // The badge count not sent yet (GUI thread only), and when one last was.
  std::optional<std::optional<int64_t>> badge_waiting_;
  std::optional<std::chrono::steady_clock::time_point> last_badge_;
  guint badge_source_ = 0;
  // False once the application is ending: answers of pages that come later
  // start nothing.
  std::shared_ptr<bool> accepting_answers_ = std::make_shared<bool>(true);
  bool quit_asked_ = false;
  guint logout_inhibitor_ = 0;
};

}  // namespace webview::gtk
