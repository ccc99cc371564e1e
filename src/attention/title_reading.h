// What a platform page announces through its title: an incoming call (with the
// caller's name) and the unread count.
#pragma once

#include <cstdint>
#include <string_view>

namespace attention {

struct TitleSignals {
  bool call = false;
  std::string_view caller;  // empty when the title names nobody
  int64_t unread = 0;
};

// Views point into `title`.
TitleSignals read_title(std::string_view title);

}  // namespace attention
