// Settings of the update service, fixed when a check starts and carried by the
// record it finds into the installation.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "config/build.h"

namespace update {

using namespace std::chrono_literals;

// The application as it is installed: a folder of its own holding the
// program at bin/<program>.
struct Installation {
  std::filesystem::path dir;
  std::string program;
};

// What restarting needs: the new program and the argument vector.
struct Restart {
  std::filesystem::path program;
  std::vector<std::string> argv;
};

struct ServiceSettings {
  // Base64 text of the minisign public-key file: the only key accepted.
  std::string public_key{config::kUpdatePublicKey};
  // Limit of each exchange with the update server, from connecting to the
  // last byte.
  std::chrono::seconds time_limit = 25s;
  // Largest package accepted, in bytes.
  std::size_t max_package_bytes = 256u << 20;

  // The fields below exist for the tests only; a release build leaves them
  // empty and gets the system's trust, the running installation and a real
  // restart.
  std::string ca_file;                       // extra CA bundle (PEM)
  std::optional<Installation> installation;  // none: where the running program lives
  std::function<void(Restart)> restart;      // none: the process replaces itself
};

}  // namespace update
