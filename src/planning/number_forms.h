#pragma once

// How the planning layer writes the model's numbers for other programs
// (JSON and CSV): a value the model stores as a single in the shortest
// decimal text that reads back as that single (0.1, not the
// 0.10000000149011612 it holds), any other value in the shortest text of
// its double.

#include <string>
#include <string_view>

namespace zor::planning {

// The shortest decimal text, as above ("-0" for a negative zero).
std::string number_text(double value);
// The double of that text: what a JSON writer gets, so that the JSON shows
// the same digits as the CSV.
double number_value(double value);

// An amount for a person: rounded to a whole number (a half away from
// zero), with a comma between thousands: "12,345", "-1,000".
std::string whole_units(double value);
// The same with `decimals` decimals: "4,320.37".
std::string amount_with_decimals(double value, int decimals);

// A CSV text field (a name, a description; never a number of a numeric
// column, where a minus is the number's sign): a leading ' when it starts
// with =, +, -, @, a tab or a carriage return, which a spreadsheet would run
// as a formula; then quoted when it holds a comma, a quote or a line break.
std::string csv_field(const std::string& text);

// The text's bytes as their code page 437 characters, in UTF-8 (names are
// bytes; JSON and CSV text is UTF-8).
std::string utf8_of_bytes(const std::string& bytes);

// The texts the family summary and its readings are written in:
// "5 %", "6.5 %";
std::string percent_text(double value);
// a child's name, or "child N" (from 1) when it has none;
std::string child_name_text(const std::string& bytes, int child);
// "  Label        text\n", the label padded to the text's column.
std::string summary_line(const std::string& label, const std::string& text);

// How a figure reads for a person, the same in every answer and on the
// page (which shows these texts and rounds nothing itself):
// - a funded share to a tenth of a percent, never rounded up to a whole
//   plan that is not one: 99.96 reads "99.9 %";
double shown_share(double share);
std::string share_text(double share);
// - the difference of two shares in points of their shown forms: "+1.5",
//   "-0.3", "0";
std::string share_points_text(double share, double base);
// - a monthly amount for budgeting: the yearly deposit / 12 rounded up to
//   a whole unit, so that twelve of them cover the year ("1,484");
double budget_monthly(double yearly);
std::string monthly_text(double yearly);
// - a chance (a fraction of the market paths) in percent to a tenth, never
//   rounded up to a sure thing: 0.9996 reads "99.9 %";
std::string chance_text(double fraction);
// - a difference in whole units with its sign: "+1,200", "-50", "0";
std::string signed_units(double value);
// - the years of a deposit window: "2027" or "2027–2031" (a plain text
//   table of a terminal writes "2027-2031").
std::string years_text(int from_year, int to_year, std::string_view dash = "\u2013");
// - a percentile of the market paths by its whole rank: "5th percentile",
//   "21st percentile", "50th percentile".
std::string percentile_text(double percent);

}  // namespace zor::planning
