// A private PulseAudio server for the tests that listen: a sine-wave source
// as the default source and a null sink, on a socket of its own. The web
// processes started afterwards by this process find it through PULSE_SERVER.
#pragma once

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include <glib.h>

namespace platform_e2e {

class PulseAudio {
 public:
  // Starts the server under `dir`; ok() tells whether it answers.
  PulseAudio(const std::filesystem::path& dir, int frequency) : dir_(dir), frequency_(frequency) {
    start();
  }

  ~PulseAudio() { stop(SIGTERM); }
  PulseAudio(const PulseAudio&) = delete;
  PulseAudio& operator=(const PulseAudio&) = delete;

  bool ok() const { return !error_; }
  const std::string& error() const { return *error_; }
  std::string server() const { return "unix:" + socket_.string(); }

  // Ends the server with `signal` and waits until it is gone.
  void stop(int signal) {
    if (pid_ <= 0) return;
    kill(pid_, signal);
    int status = 0;
    waitpid(pid_, &status, 0);
    g_spawn_close_pid(pid_);
    pid_ = 0;
  }

  // Starts the server again on the same socket.
  void start() {
    error_.reset();
    const auto runtime = dir_ / "pulse-runtime";
    std::filesystem::create_directories(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    socket_ = runtime / "native";
    const std::string protocol =
        "module-native-protocol-unix auth-anonymous=1 socket=" + socket_.string();
    const std::string sine =
        "module-sine-source source_name=sine rate=48000 frequency=" + std::to_string(frequency_);
    const std::string runtime_env = "XDG_RUNTIME_DIR=" + runtime.string();
    const std::string home_env = "HOME=" + dir_.string();
    const std::string path_env = std::string("PATH=") + (std::getenv("PATH") ?: "/usr/bin:/bin");
    const char* argv[] = {"pulseaudio",
                          "--daemonize=no",
                          "--system=no",
                          "-n",
                          "--exit-idle-time=-1",
                          "--use-pid-file=no",
                          "-L",
                          protocol.c_str(),
                          "-L",
                          "module-null-sink sink_name=silence",
                          "-L",
                          sine.c_str(),
                          nullptr};
    const char* envp[] = {runtime_env.c_str(), home_env.c_str(), path_env.c_str(), nullptr};
    // A socket left by a killed server would pass for the new one's.
    std::filesystem::remove(socket_);
    GError* error = nullptr;
    if (!g_spawn_async(
            nullptr, const_cast<char**>(argv), const_cast<char**>(envp),
            static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH_FROM_ENVP | G_SPAWN_DO_NOT_REAP_CHILD |
                                     G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL),
            nullptr, nullptr, &pid_, &error)) {
      error_ = error ? error->message : "pulseaudio did not start";
      g_clear_error(&error);
      return;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!std::filesystem::exists(socket_) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (!std::filesystem::exists(socket_)) error_ = "pulseaudio made no socket";
  }

 private:
  std::filesystem::path dir_;
  int frequency_;
  GPid pid_ = 0;
  std::filesystem::path socket_;
  std::optional<std::string> error_;
};

}  // namespace platform_e2e
