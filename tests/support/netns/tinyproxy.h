// A real tinyproxy (Debian's), started inside a test namespace and listening
// on the namespace's side of its veth pair; ended with the object.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "namespace.h"
#include "temp_dir.h"

namespace test_netns {

class Tinyproxy {
 public:
  struct Options {
    // Basic authentication: the user and password the proxy asks for.
    std::optional<std::pair<std::string, std::string>> basic_auth;
    // Tunnels only to this port: tunnels elsewhere get 403.
    std::optional<uint16_t> only_connect_port;
  };

  // Waits until the proxy accepts connections; throws std::runtime_error.
  Tinyproxy(const Namespace& ns, const Options& options);
  ~Tinyproxy();
  Tinyproxy(const Tinyproxy&) = delete;
  Tinyproxy& operator=(const Tinyproxy&) = delete;

  static constexpr uint16_t kPort = 3128;
  std::string authority() const;  // "10.x.y.z:3128"

  // The targets of the tunnels asked for so far ("localhost:43210"), oldest
  // first, whether or not the proxy let them through.
  std::vector<std::string> tunnels() const;
  std::string log() const;

 private:
  test_temp::TempDir dir_;
  std::string address_;
  pid_t pid_ = -1;
};

}  // namespace test_netns
