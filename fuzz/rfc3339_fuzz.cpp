// RFC 3339 date-times: an accepted text has the shape the RFC gives it, and
// a refusal says why.
#include <cstddef>
#include <cstdint>

#include "fuzz_check.h"
#include "update/rfc3339.h"

namespace {

// Returns true only when `count` ASCII digits start at `at`; the size check runs first so the loop
// never reads past the text. For example, "20x4" with at 0 and count 4 stops at 'x' and returns
// false.
bool digits(std::string_view text, size_t at, size_t count) {
  if (at + count > text.size()) return false;
  for (size_t i = at; i < at + count; ++i)
    if (text[i] < '0' || text[i] > '9') return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text = fuzz::text(data, size);
  const auto checked = update::check_rfc3339(text);
  if (!checked) {
    // A refusal is only valid when it carries a non-empty message.
    FUZZ_CHECK(!checked.error().empty(), "a refusal without a reason");
    return 0;
  }
  // An accepted text must open with the fixed fields YYYY-MM-DD, a 'T', 't' or space separator,
  // then HH:MM:SS. In "1985-04-12T23:20:50Z" these are the separator at index 10, colons at 13 and
  // 16, and seconds at 17–18.
  FUZZ_CHECK(digits(text, 0, 4) && text[4] == '-' && digits(text, 5, 2) && text[7] == '-' &&
                 digits(text, 8, 2) && (text[10] == 'T' || text[10] == 't' || text[10] == ' ') &&
                 digits(text, 11, 2) && text[13] == ':' && digits(text, 14, 2) && text[16] == ':' &&
                 digits(text, 17, 2),
             "an accepted text without the date and time fields");
  // The offset is "Z", "z" or a numeric offset, which ends in a minute digit, as in "+01:00".
  const char last = text.back();
  FUZZ_CHECK(last == 'Z' || last == 'z' || (last >= '0' && last <= '9'),
             "an accepted text without an offset");
  return 0;
}
