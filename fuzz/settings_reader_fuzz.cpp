// The settings file reader. A text it accepts gives a record that is written
// out, read back to the same record, and written out again to the same bytes.
#include <cstddef>
#include <cstdint>

#include "fuzz_check.h"
#include "settings/settings.h"
#include "settings/settings_parse.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto parsed = settings::parse_settings(fuzz::text(data, size));
  if (!parsed) return 0;
  const auto text = settings::serialize_settings(*parsed);
  FUZZ_CHECK(text, "an accepted record cannot be written");
  const auto again = settings::parse_settings(*text);
  FUZZ_CHECK(again, "the written file is refused by the reader");
  FUZZ_CHECK(*again == *parsed, "the record changed across a write and a read");
  const auto text_again = settings::serialize_settings(*again);
  FUZZ_CHECK(text_again && *text_again == *text, "the second write gives other bytes");
  return 0;
}
