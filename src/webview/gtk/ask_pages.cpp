// Every page is asked before the application ends or restarts, and a page
// that would rather stay holds the end of the desktop session back.
#include <string>
#include <utility>
#include <vector>

#include "logging/debug_log.h"
#include "webview/gtk/backend.h"
#include "webview/gtk/window_impl.h"

namespace webview::gtk {

struct Backend::PageRound {
  std::vector<std::string> labels;
  std::size_t next = 0;
  std::function<void(bool may_end)> done;

  void finish(bool may_end) {
    if (auto told = std::exchange(done, nullptr)) told(may_end);
  }
};

bool Backend::has_page_windows() const {
  for (const auto& [label, window] : windows_)
    if (window->alive() && window->page()) return true;
  return false;
}

void Backend::ask_pages(std::function<void(bool may_end)> done) {
  auto round = std::make_shared<PageRound>();
  round->done = std::move(done);
  // The window the user works in first; one question at a time.
  WindowImpl* focused = focused_window();
  if (focused && focused->page()) round->labels.push_back(focused->label());
  for (const auto& [label, window] : windows_)
    if (window->alive() && window->page() && window.get() != focused)
      round->labels.push_back(label);
  ask_next_page(std::move(round));
}

void Backend::ask_next_page(std::shared_ptr<PageRound> round) {
  while (round->next < round->labels.size()) {
    const auto it = windows_.find(round->labels[round->next++]);
    // Closed meanwhile: nothing left to ask.
    if (it == windows_.end() || !it->second->alive()) continue;
    it->second->ask_page([this, open = accepting_answers_, round](bool may_end) {
      // The application is ending anyway.
      if (!*open) return;
      if (!may_end) {
        round->finish(false);
        return;
      }
      ask_next_page(round);
    });
    return;
  }
  round->finish(true);
}

void Backend::quit_when_pages_agree() {
  // Asked already: its question is on screen.
  if (quit_asked_) return;
  quit_asked_ = true;
  logging::message("quitting: asking the pages");
  ask_pages([this](bool may_end) {
    quit_asked_ = false;
    logging::message(may_end ? "quitting: every page agreed" : "quitting: a page stays");
    if (may_end) quit();
  });
}

void Backend::on_query_end(GtkApplication* application, gpointer self) {
  auto* backend = static_cast<Backend*>(self);
  if (!backend->has_page_windows()) return;
  auto answered = std::make_shared<bool>(false);
  backend->ask_pages([backend, answered](bool may_end) {
    *answered = true;
    if (may_end) backend->release_logout();
  });
  // Every page agreed at once: nothing to hold back.
  if (*answered || backend->logout_inhibitor_) return;
  WindowImpl* focused = backend->focused_window();
  const std::string reason = "Une page de " + backend->options_.product_name +
                             " contient peut-être des modifications non enregistrées.";
  backend->logout_inhibitor_ =
      gtk_application_inhibit(application, focused ? focused->native_window() : nullptr,
                              GTK_APPLICATION_INHIBIT_LOGOUT, reason.c_str());
  logging::message("session end held back while a page is asked");
}

void Backend::release_logout() {
  if (!logout_inhibitor_) return;
  gtk_application_uninhibit(application_.get(), std::exchange(logout_inhibitor_, 0));
}

}  // namespace webview::gtk
