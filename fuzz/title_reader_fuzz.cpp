// The page title reader: the caller's name is a piece of the title, and the
// unread count is what the title's leading "(N)" says.
#include <cstddef>
#include <cstdint>

#include "attention/title_reading.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view title = fuzz::text(data, size);
  const attention::TitleSignals signals = attention::read_title(title);
  if (!signals.caller.empty()) {
    FUZZ_CHECK(signals.call, "a caller without a call");
    FUZZ_CHECK(signals.caller.data() >= title.data() &&
                   signals.caller.data() + signals.caller.size() <= title.data() + title.size(),
               "the caller's name does not point into the title");
  }
  if (signals.unread != 0)
    FUZZ_CHECK(title.find('(') != std::string_view::npos, "a count without a parenthesis");
  return 0;
}
