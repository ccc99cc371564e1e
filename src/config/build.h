// The settings chosen when the program is built (CMake options). Their values
// are generated into one object of their own, so a program built with other
// settings (a test build with a test key) relinks that object only.
#pragma once

#include <string_view>

namespace config {

// The project's version: what the update service compares with a release.
extern const std::string_view kAppVersion;

// The public account server, also the update server (empty: none).
extern const std::string_view kOpenServer;

// The only key that may sign an update: Base64 of a minisign public-key file
// (-DZEVA_UPDATE_PUBLIC_KEY_FILE).
extern const std::string_view kUpdatePublicKey;

}  // namespace config
