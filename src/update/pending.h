// The update found by the last check, if any.
#pragma once

#include <mutex>
#include <optional>
#include <string>

#include "update/service.h"

namespace update {

// An update offered by the update server, as the check found it; the
// installation needs nothing else.
struct UpdateRecord {
  std::string version;          // of the update
  std::string current_version;  // of the running application
  std::string url;              // of the package
  std::string signature;        // minisign signature file, Base64
  std::string notes;            // as the manifest gave them; empty for none
  std::optional<std::string> pub_date;
  ServiceSettings settings;  // of the check that found it
};

struct Pending {
  std::mutex mutex;
  std::optional<UpdateRecord> update;
};

// Replaces the record; takes it out, leaving the state empty.
void store(Pending& pending, UpdateRecord record);
std::optional<UpdateRecord> take(Pending& pending);

}  // namespace update
