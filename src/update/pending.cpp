/*
 * store and take share the single pending update under the mutex, so one thread can store it while
 * another takes it.
 */
#include "update/pending.h"

#include <utility>

namespace update {

void store(Pending& pending, UpdateRecord record) {
  std::lock_guard lock(pending.mutex);
  pending.update = std::move(record);
}

std::optional<UpdateRecord> take(Pending& pending) {
  std::lock_guard lock(pending.mutex);
  return std::exchange(pending.update, std::nullopt);
}

}  // namespace update
