// The attention state shared by every window that shows platform pages.
#pragma once

#include <atomic>
#include <cstdint>

namespace attention {

struct Attention {
  std::atomic<int64_t> last_unread{0};
  std::atomic<bool> call_active{false};
};

}  // namespace attention
