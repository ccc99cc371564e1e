// The real program trusting a test authority as an administrator would: a
// copy of the system's store that also holds the authority, bound over the
// system's store in a mount namespace of the program's own. The program
// itself is unchanged.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "files.h"

namespace app_e2e {

inline const std::filesystem::path kSystemStore = "/etc/ssl/certs/ca-certificates.crt";

// Writes the system's store followed by the authority's certificate.
inline void write_store_trusting(const std::filesystem::path& store,
                                 const std::filesystem::path& authority_certificate) {
  std::ofstream(store, std::ios::binary) << test_temp::read_file(kSystemStore) << "\n"
                                         << test_temp::read_file(authority_certificate);
}

// The command line that runs `argv` with `store` in place of the system's
// store (a user namespace too when not root).
inline std::vector<std::string> with_store(const std::filesystem::path& store,
                                           const std::vector<std::string>& argv) {
  std::vector<std::string> command{"unshare"};
  if (geteuid() != 0) command.insert(command.end(), {"--user", "--map-root-user"});
  command.insert(command.end(), {"--mount", "--propagation", "private", "--", "sh", "-c",
                                 "mount --bind \"$1\" \"$2\" && shift 2 && exec \"$@\"", "sh",
                                 store.string(), kSystemStore.string()});
  command.insert(command.end(), argv.begin(), argv.end());
  return command;
}

}  // namespace app_e2e
