// The update found by the last check, if any.
#pragma once

#include <mutex>
#include <optional>
#include <string>

namespace update {

struct UpdateRecord {
  std::string version;
  std::string url;
  std::string signature;
  std::string notes;
};

struct Pending {
  std::mutex mutex;
  std::optional<UpdateRecord> update;
};

}  // namespace update
