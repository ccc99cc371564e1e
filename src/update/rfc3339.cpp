/*
 * Checks text against the RFC 3339 date-time grammar without building a value. A Reader walks a
 * string_view from the front, taking fixed-width numbers, single characters and digit runs.
 * check_rfc3339 asks it for each field in order and returns at the first part that fails, with a
 * message naming that part. The day's upper bound depends on the year and month already read, and
 * the offset is only range-checked.
 */
#include "update/rfc3339.h"

#include <optional>

namespace update {
namespace {

// A read that fails leaves the text unconsumed, because number and one_of return before
// remove_prefix; a successful read always advances past what it matched.
class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  // Exactly `digits` decimal digits.
  std::optional<int> number(std::size_t digits) {
    if (text_.size() < digits) return std::nullopt;
    int value = 0;
    for (std::size_t i = 0; i < digits; ++i) {
      const char c = text_[i];
      // A partial run such as "2a" for two digits fails as a whole, so no value is returned from
      // fewer digits than asked.
      if (c < '0' || c > '9') return std::nullopt;
      value = value * 10 + (c - '0');
    }
    text_.remove_prefix(digits);
    return value;
  }

  bool literal(char expected) { return one_of({&expected, 1}) != '\0'; }

  // The next character when it is one of `choices` (consumed), else '\0'.
  char one_of(std::string_view choices) {
    if (text_.empty() || choices.find(text_.front()) == std::string_view::npos) return '\0';
    const char c = text_.front();
    text_.remove_prefix(1);
    return c;
  }

  bool at_digit() const { return !text_.empty() && text_.front() >= '0' && text_.front() <= '9'; }
  void skip() { text_.remove_prefix(1); }
  bool done() const { return text_.empty(); }

 private:
  std::string_view text_;
};

bool is_leap(int year) {
  // Gregorian rule: 2024 and 2000 are leap years, 1900 is not.
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int days_in_month(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Month must already be 1..12, which check_rfc3339 verifies before calling; for example
  // 2023-02-29 yields 28 and is rejected.
  return month == 2 && is_leap(year) ? 29 : kDays[month - 1];
}

std::unexpected<std::string> invalid(std::string_view what) {
  return std::unexpected(std::string(what));
}

}  // namespace

std::expected<void, std::string> check_rfc3339(std::string_view text) {
  Reader in(text);
  // full-date = date-fullyear "-" date-month "-" date-mday
  const auto year = in.number(4);
  if (!year || !in.literal('-')) return invalid("the year could not be read");
  const auto month = in.number(2);
  if (!month || *month < 1 || *month > 12 || !in.literal('-'))
    return invalid("the month could not be read");
  const auto day = in.number(2);
  if (!day || *day < 1 || *day > days_in_month(*year, *month))
    return invalid("the day could not be read");

  // "T" (or "t"), then partial-time = hour ":" minute ":" second [fraction]
  if (!in.one_of("Tt")) return invalid("the separator between date and time is missing");
  const auto hour = in.number(2);
  if (!hour || *hour > 23 || !in.literal(':')) return invalid("the hour could not be read");
  const auto minute = in.number(2);
  if (!minute || *minute > 59 || !in.literal(':')) return invalid("the minute could not be read");
  // 60 is a leap second.
  const auto second = in.number(2);
  // The value 60 passes on any date and at any hour and minute, not only at 23:59.
  if (!second || *second > 60) return invalid("the second could not be read");
  if (in.literal('.')) {
    // The dot needs at least one digit after it, and any number of digits is accepted and skipped.
    if (!in.at_digit()) return invalid("the fraction of a second could not be read");
    while (in.at_digit()) in.skip();
  }

  // time-offset = "Z" / time-numoffset
  if (!in.one_of("Zz")) {
    if (!in.one_of("+-")) return invalid("the offset from UTC is missing");
    const auto offset_hour = in.number(2);
    if (!offset_hour || *offset_hour > 23 || !in.literal(':'))
      return invalid("the offset from UTC could not be read");
    const auto offset_minute = in.number(2);
    if (!offset_minute || *offset_minute > 59)
      return invalid("the offset from UTC could not be read");
  }
  // Any leftover text fails, so a trailing space after "Z" is rejected.
  if (!in.done()) return invalid("unexpected text after the offset from UTC");
  return {};
}

}  // namespace update
