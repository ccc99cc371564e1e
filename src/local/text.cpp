/*
 * Makes a saved server's label: typed text trimmed and cut to kLabelMaxChars scalars, or the
 * address's default label when blank.
 */
#include "local/text.h"

#include "settings/address.h"
#include "text/cut.h"
#include "text/white_space.h"

namespace local {

std::string profile_label(std::string_view typed, const url::Url& address) {
  const std::string_view trimmed = text::trim_white_space(typed);
  if (trimmed.empty()) return settings::default_label(address);
  return std::string(text::first_scalars(trimmed, kLabelMaxChars));
}

}  // namespace local
