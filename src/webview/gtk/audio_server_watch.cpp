#include "webview/gtk/audio_server_watch.h"

#include <pulse/context.h>
#include <pulse/glib-mainloop.h>

#include <utility>

#include <glib.h>

namespace webview::gtk {

struct AudioServerWatch::Connection {
  struct LoopFree {
    void operator()(pa_glib_mainloop* loop) const { pa_glib_mainloop_free(loop); }
  };
  struct ContextEnd {
    void operator()(pa_context* context) const {
      pa_context_set_state_callback(context, nullptr, nullptr);
      pa_context_disconnect(context);
      pa_context_unref(context);
    }
  };

  std::function<void()> lost;
  bool ready = false;
  guint report = 0;  // the pending report of a loss
  // Declared in this order so that the context goes before its loop.
  std::unique_ptr<pa_glib_mainloop, LoopFree> loop;
  std::unique_ptr<pa_context, ContextEnd> context;

  static void on_state(pa_context* context, void* data) {
    auto* self = static_cast<Connection*>(data);
    switch (pa_context_get_state(context)) {
      case PA_CONTEXT_READY:
        self->ready = true;
        break;
      case PA_CONTEXT_FAILED:
      case PA_CONTEXT_TERMINATED: {
        if (!self->ready || self->report) return;
        // Reported from the main loop, not from within the sound library's
        // own dispatch: the handler may end this watch.
        self->report = g_idle_add(&Connection::on_report, self);
        break;
      }
      default:
        break;
    }
  }

  static gboolean on_report(gpointer data) {
    auto* self = static_cast<Connection*>(data);
    self->report = 0;
    auto handler = std::exchange(self->lost, nullptr);
    if (handler) handler();
    return G_SOURCE_REMOVE;
  }

  ~Connection() {
    if (report) g_source_remove(report);
  }
};

AudioServerWatch::AudioServerWatch(std::function<void()> lost)
    : connection_(std::make_unique<Connection>()) {
  connection_->lost = std::move(lost);
  connection_->loop.reset(pa_glib_mainloop_new(nullptr));
  if (!connection_->loop) return;
  pa_context* context =
      pa_context_new(pa_glib_mainloop_get_api(connection_->loop.get()), "ZEVA Notara");
  if (!context) return;
  connection_->context.reset(context);
  pa_context_set_state_callback(context, &Connection::on_state, connection_.get());
  // Never start a server of our own: only the one the engine captures from.
  (void)pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr);
}

AudioServerWatch::~AudioServerWatch() = default;

}  // namespace webview::gtk
