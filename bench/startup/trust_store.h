// The benchmark's test CA, trusted the way an administrator would trust it:
// added to a private copy of the system's certificate store, seen only by this
// process and its children. The programs measured run unchanged; none of them
// has a switch or variable that extends its trust.
#pragma once

#include <expected>
#include <filesystem>
#include <string>

namespace bench {

// The system store both TLS stacks of the application read (OpenSSL through
// libcurl for the probe, GnuTLS through glib-networking for the pages).
inline constexpr const char* kSystemStore = "/etc/ssl/certs/ca-certificates.crt";

// Writes the system store plus `ca_pem` into `work_dir`, then moves this
// process into a mount namespace of its own (a user namespace as well when it
// is not privileged) where that copy is mounted over kSystemStore. Call it
// before any thread is started.
std::expected<void, std::string> use_private_trust_store(const std::filesystem::path& ca_pem,
                                                         const std::filesystem::path& work_dir);

}  // namespace bench
