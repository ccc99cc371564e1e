#include "url/idna.h"

#include <unicode/uidna.h>

#include <array>
#include <memory>
#include <vector>

#include "url/encoding.h"

namespace url::detail {
namespace {

struct UidnaCloser {
  void operator()(UIDNA* idna) const { uidna_close(idna); }
};

// One UTS #46 object for the process: it is immutable once opened, and
// ICU allows concurrent use of a const UIDNA from any thread.
const UIDNA* uts46() {
  static const std::unique_ptr<UIDNA, UidnaCloser> idna = [] {
    UErrorCode status = U_ZERO_ERROR;
    // CheckHyphens, UseSTD3ASCIIRules and VerifyDnsLength stay off.
    UIDNA* raw = uidna_openUTS46(
        UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII, &status);
    return std::unique_ptr<UIDNA, UidnaCloser>(U_SUCCESS(status) ? raw : nullptr);
  }();
  return idna.get();
}

// Errors that only the strict checks (CheckHyphens, VerifyDnsLength)
// would report; the non-strict domain to ASCII does not fail on them.
constexpr uint32_t kIgnoredErrors = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
                                    UIDNA_ERROR_DOMAIN_NAME_TOO_LONG | UIDNA_ERROR_LEADING_HYPHEN |
                                    UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;

bool has_forbidden_domain_code_point(std::string_view s) {
  for (char c : s) {
    if (is_forbidden_domain_code_point(static_cast<unsigned char>(c))) return true;
  }
  return false;
}

bool is_ascii(std::string_view s) {
  for (char c : s) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

std::optional<std::string> icu_to_ascii(std::string_view domain) {
  const UIDNA* idna = uts46();
  if (idna == nullptr) return std::nullopt;
  std::array<char, 256> stack{};
  std::vector<char> heap;
  char* dest = stack.data();
  int32_t capacity = static_cast<int32_t>(stack.size());
  for (int attempt = 0; attempt < 2; ++attempt) {
    UErrorCode status = U_ZERO_ERROR;
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    const int32_t length = uidna_nameToASCII_UTF8(
        idna, domain.data(), static_cast<int32_t>(domain.size()), dest, capacity, &info, &status);
    if (status == U_BUFFER_OVERFLOW_ERROR && attempt == 0) {
      heap.resize(static_cast<size_t>(length) + 1);
      dest = heap.data();
      capacity = static_cast<int32_t>(heap.size());
      continue;
    }
    if (U_FAILURE(status) || (info.errors & ~kIgnoredErrors) != 0) return std::nullopt;
    return std::string(dest, static_cast<size_t>(length));
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> domain_to_ascii(std::string_view domain) {
  std::string result;
  if (is_ascii(domain)) {
    // An ASCII domain is only lower-cased, whatever UTS #46 would say of
    // its "xn--" labels: sites with such names must keep working.
    result.resize(domain.size());
    for (size_t i = 0; i < domain.size(); ++i) result[i] = to_ascii_lower(domain[i]);
  } else {
    auto converted = icu_to_ascii(domain);
    if (!converted) return std::nullopt;
    result = std::move(*converted);
  }
  if (result.empty() || has_forbidden_domain_code_point(result)) return std::nullopt;
  return result;
}

}  // namespace url::detail
