#pragma once

// A calendar date (the system date of a run, or one given as --date), and
// the one reader and writer of its written form that every program uses.

#include <optional>
#include <string>
#include <string_view>

namespace zor {

struct CalendarDate {
  int year = 0;
  int month = 0;  // 1..12
  int day = 0;    // 1..31

  bool operator==(const CalendarDate&) const = default;
};

// Reads YYYY-MM-DD: exactly four, two and two decimal digits with a "-"
// between them (no blanks, no signs), a year from 1, and a day that exists
// in that month of the Gregorian calendar. Anything else gives nullopt.
std::optional<CalendarDate> parse_date(std::string_view text);

// The same form written: "2026-03-05".
std::string iso_date_text(const CalendarDate& date);

}  // namespace zor
