/*
 * Counts characters by stepping with decode, so the cut lands only on sequence boundaries.
 */
#include "text/cut.h"

#include "text/utf8.h"

namespace text {

std::string_view first_scalars(std::string_view text, std::size_t count) {
  std::size_t at = 0;
  // Stops early when the text runs out.
  for (std::size_t n = 0; n < count && at < text.size(); ++n) at += decode(text.substr(at)).length;
  return text.substr(0, at);
}

}  // namespace text
