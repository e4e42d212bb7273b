/*
 * Turns the model's numbers, names and labels into text for machines and for people. The machine
 * side starts at number_text, the shortest text that reads back, and number_value goes through it
 * so both forms carry the same digits. The reader's side rests on amount_with_decimals for amounts
 * and on tenths_percent_text for percents. Shares, chances and monthly sums are cut or raised to
 * their shown precision before printing, so the print step does not round them the wrong way. The
 * functions keep no state.
 */
#include "planning/number_forms.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <string_view>

#include "base/code_page_437.h"

namespace zor::planning {

std::string number_text(double value) {
  char buffer[32];
  const float single = static_cast<float>(value);
  // The stored single 0.10000000149011612 passes this test and is written "0.1". The double 0.1
  // equals no single, so it takes the double's shortest text, which is "0.1" as well.
  const bool is_single = std::isfinite(value) && static_cast<double>(single) == value;
  const auto end = is_single ? std::to_chars(buffer, buffer + sizeof buffer, single)
                             : std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, end.ptr);
}

double number_value(double value) {
  const std::string text = number_text(value);
  double out = 0;
  std::from_chars(text.data(), text.data() + text.size(), out);
  return out;
}

std::string amount_with_decimals(double value, int decimals) {
  char buffer[64];
  // The sign is taken off here so that the grouping below counts digits only.
  std::snprintf(buffer, sizeof buffer, "%.*f", decimals, std::fabs(value));
  std::string digits = buffer;
  const std::size_t point = digits.find('.');
  const std::size_t whole_digits = point == std::string::npos ? digits.size() : point;
  const std::string fraction = digits.substr(whole_digits);
  std::string whole;
  for (std::size_t i = 0; i < whole_digits; ++i) {
    // A comma goes in where a multiple of three digits is left: in 12345 that is at i = 2, which
    // gives "12,345".
    if (i > 0 && (whole_digits - i) % 3 == 0) whole += ',';
    whole += digits[i];
  }
  // The minus depends on the printed digits too: -0.4 without decimals prints as 0 and must not
  // read "-0".
  const bool negative = value < 0 && digits.find_first_not_of("0.") != std::string::npos;
  std::string out = negative ? "-" : "";
  out += whole;
  out += fraction;
  return out;
}

std::string whole_units(double value) { return amount_with_decimals(std::round(value), 0); }

std::string csv_field(const std::string& text) {
  // A spreadsheet runs a cell that starts with one of these as a formula:
  // a leading quote makes it text, shown as written.
  const bool formula = !text.empty() && std::string_view("=+-@\t\r").find(text.front()) != std::string_view::npos;
  // The formula mark is added before the quoting test, so =A1,B1 ends as "'=A1,B1" with the mark
  // inside the quotes.
  const std::string cell = formula ? "'" + text : text;
  if (cell.find_first_of(",\"\r\n") == std::string::npos) return cell;
  std::string out = "\"";
  for (char c : cell) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

std::string utf8_of_bytes(const std::string& bytes) {
  std::string out;
  // Where char is signed, a byte above 127 would be negative without the cast.
  for (char b : bytes) append_utf8(out, code_page_437_character(static_cast<unsigned char>(b)));
  return out;
}

std::string percent_text(double value) { return number_text(value) + " %"; }

std::string child_name_text(const std::string& bytes, int child) {
  return bytes.empty() ? "child " + std::to_string(child) : utf8_of_bytes(bytes);
}

std::string summary_line(const std::string& label, const std::string& text) {
  std::string out = "  " + label;
  // Two blanks and 13 label characters fill the column; a longer label is cut to 13.
  out.resize(15, ' ');
  return out + text + "\n";
}

double shown_share(double share) { return std::floor(share * 10) / 10; }

namespace {

// A percent that is a whole number of tenths: "99.9 %", "100 %".
std::string tenths_percent_text(double percent) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.1f", percent);
  std::string text = buffer;
  if (text.ends_with(".0")) text.resize(text.size() - 2);
  return text + " %";
}

}  // namespace

std::string share_text(double share) { return tenths_percent_text(shown_share(share)); }

std::string share_points_text(double share, double base) {
  char buffer[32];
  // The cut shares are subtracted, not the raw ones, so the result agrees with what the reader
  // sees: 50.09 against 50.00 gives 0, not +0.1.
  std::snprintf(buffer, sizeof buffer, "%+.1f", shown_share(share) - shown_share(base));
  const std::string text = buffer;
  return text == "+0.0" || text == "-0.0" ? "0" : text;
}

// The small allowance keeps a yearly figure that is a whole multiple of 12
// from rounding up past its twelfth through the division's last bit.
double budget_monthly(double yearly) { return std::ceil(yearly / 12 - 1e-9); }

std::string monthly_text(double yearly) { return whole_units(budget_monthly(yearly)); }

std::string chance_text(double fraction) { return tenths_percent_text(std::floor(fraction * 1000) / 10); }

std::string signed_units(double value) {
  const std::string text = whole_units(value);
  // The plus looks at the rounded text as well, since 0.3 is above zero but reads "0". A minus
  // already comes from whole_units.
  return value > 0 && text != "0" ? "+" + text : text;
}

std::string percentile_text(double percent) {
  const long n = std::lround(percent);
  const long last = n % 10;
  // 11, 12 and 13 take "th" in every hundred: 111 gives "111th", while 121 gives "121st".
  const bool teen = n % 100 >= 11 && n % 100 <= 13;
  const char* tail = teen || last < 1 || last > 3 ? "th" : last == 1 ? "st" : last == 2 ? "nd" : "rd";
  return std::to_string(n) + tail + " percentile";
}

std::string years_text(int from_year, int to_year, std::string_view dash) {
  if (from_year == to_year) return std::to_string(from_year);
  return std::to_string(from_year) + std::string(dash) + std::to_string(to_year);
}

}  // namespace zor::planning
