#include "input/input_files.h"

#include <charconv>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>

#include "base/run_error.h"
#include "input/record_layout.h"

namespace zor {
namespace {

// A zero byte is not among these, so the padding of a short record ends a number instead of being
// skipped.
bool is_skipped(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_octal_digit(char c) { return c >= '0' && c <= '7'; }
bool is_hex_digit(char c) { return is_digit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

// Hexadecimal digits as a correctly rounded double (0 when there are none).
double hex_value(const std::string& digits) {
  if (digits.empty()) return 0.0;
  double value = 0.0;
  std::from_chars(digits.data(), digits.data() + digits.size(), value, std::chars_format::hex);
  return value;
}

// Octal digits regrouped into hexadecimal ones, three bits per octal digit.
std::string octal_as_hex(const std::string& octal) {
  std::string bits;
  for (char c : octal) {
    const int d = c - '0';
    bits += static_cast<char>('0' + ((d >> 2) & 1));
    bits += static_cast<char>('0' + ((d >> 1) & 1));
    bits += static_cast<char>('0' + (d & 1));
  }
  // Zeros go in front, where they leave the value alone, until the bits split evenly into fours.
  // Octal 17 gives 001111, padded to 00001111, which is hexadecimal 0f, or 15. No digits give no
  // bits, and hex_value turns that into 0.
  bits.insert(0, (4 - bits.size() % 4) % 4, '0');
  std::string hex;
  for (std::size_t i = 0; i < bits.size(); i += 4) {
    const int nibble = (bits[i] - '0') * 8 + (bits[i + 1] - '0') * 4 + (bits[i + 2] - '0') * 2 + (bits[i + 3] - '0');
    hex += "0123456789abcdef"[nibble];
  }
  return hex;
}

// Reads the longest number at the start of the cleaned text.
double number_at_start(const std::string& text) {
  std::size_t at = 0;
  // Only capital H and O directly after the ampersand are taken, with no sign before it: &H1F is
  // 31. Any other text that starts with an ampersand falls through to the decimal branch and,
  // having no leading digit, gives 0.
  if (text.size() >= 2 && text[0] == '&' && (text[1] == 'H' || text[1] == 'O')) {
    const bool hex = text[1] == 'H';
    std::string digits;
    for (at = 2; at < text.size() && (hex ? is_hex_digit(text[at]) : is_octal_digit(text[at])); ++at) digits += text[at];
    return hex_value(hex ? digits : octal_as_hex(digits));
  }

  // Rebuilt in the form that from_chars reads: [-]digits[.digits][e[-]digits].
  std::string number;
  // A plus sign is dropped because from_chars refuses one; the same holds for the exponent below.
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
    if (text[at] == '-') number += '-';
    ++at;
  }
  bool any_digit = false;
  bool point_seen = false;
  // A second point ends the number: 1.2.3 reads as 1.2.
  for (; at < text.size(); ++at) {
    const char c = text[at];
    if (is_digit(c)) {
      number += c;
      any_digit = true;
    } else if (c == '.' && !point_seen) {
      number += c;
      point_seen = true;
    } else {
      break;
    }
  }
  // Tested before the exponent, so a lone sign, a lone point, an empty field or E5 gives 0.
  if (!any_digit) return 0.0;
  // D marks an exponent just as E does and is rewritten as e: 1.5D+2 becomes 1.5e2, which is 150.
  if (at < text.size() && (text[at] == 'E' || text[at] == 'e' || text[at] == 'D' || text[at] == 'd')) {
    std::string exponent;
    std::size_t e = at + 1;
    if (e < text.size() && (text[e] == '+' || text[e] == '-')) {
      if (text[e] == '-') exponent += '-';
      ++e;
    }
    bool exponent_digit = false;
    for (; e < text.size() && is_digit(text[e]); ++e) {
      exponent += text[e];
      exponent_digit = true;
    }
    // An exponent letter without digits adds nothing to the number.
    if (exponent_digit) number += "e" + exponent;
  }
  double value = 0.0;
  const auto result = std::from_chars(number.data(), number.data() + number.size(), value, std::chars_format::general);
  if (result.ec == std::errc::result_out_of_range) {
    // Beyond the double range: strtod gives the infinity (which storing turns
    // into "Overflow") or the value next to zero.
    value = std::strtod(number.c_str(), nullptr);
  }
  // The decimal numbers of the files know no negative zero.
  return value == 0.0 ? 0.0 : value;
}

// The record text at its full length: shorter texts padded with zero bytes,
// longer ones cut.
std::string full_record(std::string_view record, int length) {
  // Fields are cut at fixed positions, so a short or empty record is filled up first; its absent
  // number fields then read as 0 and its absent characters as zero bytes.
  std::string out(record.substr(0, static_cast<std::size_t>(length)));
  out.resize(static_cast<std::size_t>(length), '\0');
  return out;
}

char character(std::string_view record, FieldSpan field) { return field.in(record)[0]; }

// A field of the funding record decoded as a single or a 16-bit integer; an
// overflow names the field.
float named_single(std::string_view field, const std::string& name) {
  // The message of the inner error is replaced, not extended, so that the user learns which field
  // to correct.
  try {
    return decode_single(field);
  } catch (const RunError&) {
    throw RunError(messages::overflow_in(name));
  }
}

std::int16_t named_int16(std::string_view field, const std::string& name) {
  try {
    return decode_int16(field);
  } catch (const RunError&) {
    throw RunError(messages::overflow_in(name));
  }
}

std::string cost_group_name(int k) { return "cost group " + std::to_string(k); }

// A plain whole number (a sign and at most 15 digits, blanks anywhere),
// the form the encoder writes most fields in: summed digit by digit in
// double, where every step is exact below 2^53, so the value is the one the
// general reading gives, without its copies of the text. Nothing when the
// field holds any other form. (Per field of a model run this is most of
// the plan's reading: see bench/planning_bench.cpp.)
std::optional<double> plain_whole_number(std::string_view field) {
  double value = 0;
  bool negative = false;
  bool signed_already = false;
  int digits = 0;
  for (const char c : field) {
    if (is_digit(c)) {
      if (++digits > 15) return std::nullopt;
      value = value * 10 + (c - '0');
    } else if ((c == '-' || c == '+') && digits == 0 && !signed_already) {
      negative = c == '-';
      signed_already = true;
    } else if (!is_skipped(c)) {
      return std::nullopt;
    }
  }
  if (digits == 0) return std::nullopt;
  // The decimal numbers of the files know no negative zero.
  return negative && value != 0 ? -value : value;
}

}  // namespace

double decode_number(std::string_view field) {
  if (const std::optional<double> plain = plain_whole_number(field)) return *plain;
  return decode_number_of_any_form(field);
}

double decode_number_of_any_form(std::string_view field) {
  std::string cleaned;
  cleaned.reserve(field.size());
  for (char c : field) {
    if (!is_skipped(c)) cleaned += c;
  }
  return number_at_start(cleaned);
}

float decode_single(std::string_view field) { return store_single(decode_number(field)); }

std::int16_t decode_int16(std::string_view field) { return store_int16(decode_number(field)); }

// The numbers here are decoded without a field name, so an overflow keeps the general message. The
// closing string keeps its full field width, including blanks and any zero bytes from padding.
RunSettings decode_run_settings(std::string_view record_text) {
  namespace m = master_layout;
  const std::string record = full_record(record_text, kMasterRecordLength);
  RunSettings s;
  s.border_colour = decode_int16(m::kBorderColour.in(record));
  s.background_colour = decode_int16(m::kBackgroundColour.in(record));
  s.foreground_colour = decode_int16(m::kForegroundColour.in(record));
  s.status_colour = decode_int16(m::kStatusColour.in(record));
  s.fall_spring = character(record, m::kFallSpring);
  s.print_analysis = decode_int16(m::kPrintAnalysis.in(record));
  s.print_background = decode_int16(m::kPrintBackground.in(record));
  s.closing_string = std::string(m::kClosingString.in(record));
  s.copies = decode_int16(m::kCopies.in(record));
  s.page_numbering = character(record, m::kPageNumbering);
  s.final_form_feed = character(record, m::kFinalFormFeed);
  return s;
}

std::int64_t count_children(std::int64_t children_file_length) {
  std::int64_t whole = children_file_length / kChildRecordLength;
  const std::int64_t rest = children_file_length % kChildRecordLength;
  const std::int64_t half = kChildRecordLength / 2;
  // A rest equal to half goes to the even count: one record and a half count as 2, two and a half
  // also as 2, and half a record alone as 0.
  if (rest > half || (rest == half && whole % 2 != 0)) ++whole;
  return whole;
}

std::int16_t number_of_children(std::int64_t children_file_length) {
  const std::int64_t count = count_children(children_file_length);
  // Compared at 64 bits, before the cast, so that a very long file is refused instead of wrapping
  // to a small count.
  if (count > kMaxChildren) {
    throw RunError(std::string(kChildrenFileName) + " gives " + std::to_string(count) + " children; the limit is " +
                   std::to_string(kMaxChildren) + " children");
  }
  return static_cast<std::int16_t>(count);
}

// Records are numbered from 1: with a length of 100, record 3 starts at byte 200. A number below 1
// or past the end gives an empty view, and a last record may come out short. The view points into
// the caller's file bytes, which must outlive it.
std::string_view record_of(std::string_view file, std::int64_t n, int length) {
  const auto start = static_cast<std::size_t>((n - 1) * length);
  // For n below 1 the start has wrapped to a huge value, so nothing may use it before this test.
  if (n < 1 || start >= file.size()) return {};
  return file.substr(start, static_cast<std::size_t>(length));
}

// Anything but a capital Y or N counts as Y, including a lower-case n and the zero byte of a short
// record.
char settled_fall_spring(char setting) { return setting == 'Y' || setting == 'N' ? setting : 'Y'; }

std::string child_label(std::int64_t c, const std::string& name) {
  return "Child " + std::to_string(c) + " (" + name + ")";
}

std::string decode_child_name(std::string_view children_record) {
  const std::string record = full_record(children_record, kChildRecordLength);
  std::string name;
  for (char c : children_layout::kName.in(record)) {
    // Only the first word is the name: "Ann Marie" gives ANN.
    if (c == ' ') break;
    name += c;
  }
  for (char& c : name) {
    // Taken as unsigned because a plain char may be negative from 128 up and would then miss the
    // test. Every code above 96 moves down by 32, not letters alone: a (97) becomes A (65), and {
    // (123) becomes [ (91).
    const auto code = static_cast<unsigned char>(c);
    if (code > 96) c = static_cast<char>(code - 32);
  }
  return name;
}

FundingRecord::FundingRecord(std::string_view record) : record_(full_record(record, kFundingRecordLength)) {}

std::int16_t FundingRecord::year_of_school_at_start() const {
  return named_int16(funding_layout::kYearOfSchoolAtStart.in(record_), "the year of school at start");
}

std::string FundingRecord::school_start_year_text() const {
  return std::string(funding_layout::kSchoolStartYear.in(record_));
}

// Reads the same bytes as the text form above, but stays a double, so the narrowing overflow
// cannot arise here.
double FundingRecord::school_start_year_number() const {
  return decode_number(funding_layout::kSchoolStartYear.in(record_));
}

float FundingRecord::student_starting_balance() const {
  return named_single(funding_layout::kStudentStartingBalance.in(record_), "the student account starting balance");
}

float FundingRecord::student_growth_rate() const {
  return named_single(funding_layout::kStudentGrowthRate.in(record_), "the student account after-tax growth rate");
}

float FundingRecord::trust_assets() const {
  return named_single(funding_layout::kTrustAssets.in(record_), "the trust assets");
}

float FundingRecord::trust_yield() const {
  return named_single(funding_layout::kTrustYield.in(record_), "the trust after-tax yield");
}

CostGroup FundingRecord::cost_group(int k) const {
  namespace f = funding_layout;
  // Groups count from 1. A wrong number is a caller's mistake, not bad data, hence out_of_range
  // instead of the RunError that the driver turns into an exit status.
  if (k < 1 || k > kCostGroups) throw std::out_of_range("cost group " + std::to_string(k));
  CostGroup group;
  // All four fields report an overflow under this one name, so the message tells the group but not
  // the field.
  const std::string name = cost_group_name(k);
  group.present_cost = named_single(f::cost_group_field(k, f::kGroupPresentCost).in(record_), name);
  group.gifts_grants = named_single(f::cost_group_field(k, f::kGroupGiftsGrants).in(record_), name);
  group.student_earnings = named_single(f::cost_group_field(k, f::kGroupStudentEarnings).in(record_), name);
  group.years = cost_group_years(k);
  return group;
}

// Decodes the years alone, so an overflow in the group's money fields does not stop a caller that
// needs only these.
std::int16_t FundingRecord::cost_group_years(int k) const {
  namespace f = funding_layout;
  if (k < 1 || k > kCostGroups) throw std::out_of_range("cost group " + std::to_string(k));
  return named_int16(f::cost_group_field(k, f::kGroupYears).in(record_), cost_group_name(k));
}

float FundingRecord::pre_school_gifts() const {
  namespace f = funding_layout;
  // The same field as gifts_grants of cost group 1, read without decoding the rest of that group.
  return named_single(f::cost_group_field(1, f::kGroupGiftsGrants).in(record_), cost_group_name(1));
}

float FundingRecord::annual_deposit(int j) const {
  if (j < 1 || j > kDepositYears) throw std::out_of_range("plan year " + std::to_string(j));
  // The field's name is made only for its error: a model run reads every
  // year's deposit.
  try {
    return decode_single(funding_layout::annual_deposit_field(j).in(record_));
  } catch (const RunError&) {
    throw RunError(messages::overflow_in("the annual deposit of plan year " + std::to_string(j)));
  }
}

char FundingRecord::deposits_to_student() const { return character(record_, funding_layout::kDepositsToStudent); }

char FundingRecord::rollover_choice() const { return character(record_, funding_layout::kRolloverChoice); }

float FundingRecord::parental_growth_rate() const {
  return named_single(funding_layout::kParentalGrowthRate.in(record_), "the parental account after-tax growth rate");
}

char FundingRecord::first_withdrawal_account() const {
  return character(record_, funding_layout::kFirstWithdrawalAccount);
}

float FundingRecord::inflation_rate() const {
  try {
    // The percentage is divided as a double and narrowed once, so 6 becomes the single nearest to
    // 0.06. The division sits between decoding and storing, which is why named_single is not used
    // and the overflow is renamed here.
    return store_single(decode_number(funding_layout::kInflationRate.in(record_)) / 100.0);
  } catch (const RunError&) {
    throw RunError(messages::overflow_in("the inflation rate"));
  }
}

}  // namespace zor
