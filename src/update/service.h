// Settings of the update service, fixed when a check starts and carried by the
// record it finds into the installation.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "config/build.h"

namespace update {

using namespace std::chrono_literals;

// The application as it is installed: a folder of its own holding the
// program at bin/<program>.
struct Installation {
  std::filesystem::path dir;
  std::string program;
};

// What restarting needs: the new program, started without arguments.
struct Restart {
  std::filesystem::path program;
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
  // empty and gets the system's trust, the running program and a real
  // restart.
  std::string ca_file;  // extra CA bundle (PEM)
  // The program whose installation is updated, instead of the running one;
  // whether that installation may be replaced is decided the same way.
  std::optional<std::filesystem::path> program;
  std::function<void(Restart)> restart;  // none: the new version starts, this one quits
};

}  // namespace update
