// Follows the audio server the engine captures the microphone from, while a
// window listens: the engine keeps such a capture "live" and silent when the
// server goes away, so the window learns it here.
#pragma once

#include <functional>
#include <memory>

namespace webview::gtk {

class AudioServerWatch {
 public:
  // Connects to the user's audio server (as the engine's processes find it)
  // on the default main context; `lost` runs once, on that context, when a
  // connection that was made ends. A server that cannot be reached at all
  // (another sound system) is never reported.
  explicit AudioServerWatch(std::function<void()> lost);
  ~AudioServerWatch();
  AudioServerWatch(const AudioServerWatch&) = delete;
  AudioServerWatch& operator=(const AudioServerWatch&) = delete;

 private:
  struct Connection;
  std::unique_ptr<Connection> connection_;
};

}  // namespace webview::gtk
