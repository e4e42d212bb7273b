#include "input/plan.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>
#include <optional>
#include <string_view>

#include "input/input_files.h"
#include "base/stored_numbers.h"
#include "input/record_layout.h"
#include "base/run_error.h"

namespace zor {
namespace {

// Taken from the layout, so the length checks below follow a change of field width by themselves.
inline constexpr int kMaxNameBytes = children_layout::kName.width;
inline constexpr int kClosingStringBytes = master_layout::kClosingString.width;

// How the significant digits `digits` (no trailing zeros) of a value
// digits[0].digits[1..] x 10^exponent are written in a field of `width`
// characters: plainly when that fits, else in the shortest exponent form.
std::string shortest_layout(const std::string& digits, int exponent, int width) {
  const int n = static_cast<int>(digits.size());
  // The number of digits before the point; zero or less means zeros follow the point. Digits "125"
  // with exponent 1 give 2 and "12.5"; with exponent -3 they give -2 and ".00125".
  const int integer_digits = exponent + 1;
  std::string best;
  if (integer_digits >= n) {
    best = digits + std::string(static_cast<std::size_t>(integer_digits - n), '0');
  } else if (integer_digits > 0) {
    best = digits.substr(0, static_cast<std::size_t>(integer_digits)) + "." +
           digits.substr(static_cast<std::size_t>(integer_digits));
  } else {
    // No zero is written before the point: in a field of 5 characters that column can hold one
    // more digit.
    best = "." + std::string(static_cast<std::size_t>(-integer_digits), '0') + digits;
  }
  // The plain form whenever it fits the field: that is what a person (and
  // the main program) expects to find there. Otherwise the shortest exponent
  // form: the point after i digits of the mantissa (none after all of them).
  if (static_cast<int>(best.size()) <= width) return best;
  // For "125" with exponent 9 and width 5 the plain form has 10 characters. The candidates are
  // ".125E10", "1.25E9", "12.5E8" and "125E7", and the last wins with 5. On equal length the
  // earlier one stays.
  for (int i = 0; i <= n; ++i) {
    const int shift = integer_digits - i;
    // A shift of 0 would only add "E0" to the plain form, which is already known to be too wide.
    if (shift == 0) continue;
    std::string text = digits.substr(0, static_cast<std::size_t>(i));
    if (i < n) text += "." + digits.substr(static_cast<std::size_t>(i));
    text += "E" + std::to_string(shift);
    if (text.size() < best.size()) best = text;
  }
  // May still be wider than the field; put_fitting makes that check.
  return best;
}

// The shortest decimal text of `value` that `reads_back` accepts: the value
// rounded to 1, 2, ... significant digits until the decoder gives back the
// same stored value.
std::string shortest_text(double value, int width, const std::function<bool(const std::string&)>& reads_back) {
  // Negative zero also ends here and loses its sign.
  if (value == 0.0) return "0";
  const bool negative = value < 0;
  const double magnitude = std::fabs(value);
  // The first precision accepted wins, so a value meant for a single stops early: 3.3 fails as "3"
  // and passes as "3.3", though its double has more digits.
  for (int precision = 1; precision <= 17; ++precision) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::scientific,
                                      precision - 1);
    const std::string_view scientific(buffer, static_cast<std::size_t>(result.ptr - buffer));
    const std::size_t e_at = scientific.find('e');
    std::string digits;
    // Leaves the bare digits. Rounding can end them in zeros, as 99.96 at three digits becomes
    // 1.00e+02; these are dropped next, and the exponent still carries the size.
    for (char c : scientific.substr(0, e_at)) {
      if (c != '.') digits += c;
    }
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    int exponent = 0;
    const std::string_view exponent_text = scientific.substr(e_at + 1);
    // std::from_chars accepts a minus sign but no plus sign, which std::to_chars writes for
    // exponents from 0 up.
    const char* first = exponent_text.data() + (exponent_text[0] == '+' ? 1 : 0);
    std::from_chars(first, exponent_text.data() + exponent_text.size(), exponent);
    // The minus sign takes one column of the field, so the digits are laid out in one less.
    std::string text = (negative ? "-" : "") + shortest_layout(digits, exponent, width - (negative ? 1 : 0));
    if (reads_back(text)) return text;
  }
  // Seventeen significant digits give back the double itself, so every
  // finite value ends above; a value that the storage refuses gets here.
  return {};
}

// Where an encoding error is reported: "settings" or "child 2".
struct Place {
  std::string name;
};

// The shortest text that gives back the same double, so a message shows the value the plan holds
// and not its rounding to a single.
std::string shown(double value) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, static_cast<std::size_t>(result.ptr - buffer));
}

// Builds messages such as "settings: copies 10 does not fit in 1 character". It never returns, so
// callers go on as if their check had passed.
[[noreturn]] void refuse(const Place& place, const std::string& field, const std::string& problem) {
  throw PlanError(place.name + ": " + field + " " + problem);
}

// The text into its field, cut to the field's width or filled with blanks.
void put_text(std::string& record, FieldSpan field, std::string_view text) {
  const auto at = static_cast<std::size_t>(field.first - 1);
  const auto width = static_cast<std::size_t>(field.width);
  const std::size_t n = std::min(text.size(), width);
  if (at + width <= record.size()) {
    // In place: the encoder writes some 70 fields a child.
    std::copy_n(text.data(), n, record.begin() + static_cast<std::ptrdiff_t>(at));
    std::fill_n(record.begin() + static_cast<std::ptrdiff_t>(at + n), width - n, ' ');
    return;
  }
  std::string padded(text.substr(0, n));
  padded.resize(width, ' ');
  record.replace(at, padded.size(), padded);
}

// A field's name in the words of an error ("annual deposit of plan year
// 12"), put together only when there is one.
struct FieldName {
  FieldName(const char* words) : first(words) {}  // a plain name, as the calls write it
  FieldName(std::string_view first_words, int number, std::string_view last_words = {})
      : first(first_words), numbered(true), number(number), last(last_words) {}

  std::string text() const {
    std::string out(first);
    if (numbered) out += std::to_string(number);
    out += last;
    return out;
  }

  std::string_view first;
  bool numbered = false;
  int number = 0;
  std::string_view last;
};

// The value's text into its field, refused when there is none (the value is
// beyond what the field's number holds) or when it is wider than the field;
// `what_fits`, when given, says in a person's words what the field holds.
void put_fitting(std::string& record, FieldSpan field, const std::string& text, const Place& place,
                 const FieldName& name, double value, const std::function<std::string()>& what_fits = {}) {
  if (text.empty()) refuse(place, name.text(), shown(value) + " is beyond the range of a stored amount");
  if (static_cast<int>(text.size()) > field.width) {
    refuse(place, name.text(), shown(value) + " does not fit in " + std::to_string(field.width) +
                                   (field.width == 1 ? " character" : " characters") +
                                   (what_fits ? ": " + what_fits() : std::string()));
  }
  put_text(record, field, text);
}

void put_int16(std::string& record, FieldSpan field, int value, const Place& place, const FieldName& name) {
  if (value < -32768 || value > 32767) refuse(place, name.text(), std::to_string(value) + " is outside -32768 to 32767");
  const std::string text = shortest_text(value, field.width, [value](const std::string& t) { return decode_int16(t) == value; });
  put_fitting(record, field, text, place, name, value);
}

// The text of a single stored from `value` / `divisor` (nothing when the
// value is beyond the range of a single), possibly wider than the field.
std::optional<std::string> single_text(double value, int width, double divisor) {
  float target = 0;
  try {
    target = store_single(value / divisor);
  } catch (const RunError&) {
    return std::nullopt;
  }
  return shortest_text(value, width, [target, divisor](const std::string& t) {
    try {
      return store_single(decode_number(t) / divisor) == target;
    } catch (const RunError&) {
      return false;
    }
  });
}

// What a stored single holds, for the words of a value that does not fit.
enum class Stored { dollars, rate };

// The value rounded to the most significant digits that still fit a field
// of `width` characters, as text; empty when none does.
std::string nearest_fitting(double value, int width, double divisor) {
  for (int digits = 16; digits >= 1; --digits) {
    char buffer[64];
    const auto written =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, digits - 1);
    double rounded = 0;
    std::from_chars(buffer, written.ptr, rounded);
    if (rounded == value) continue;
    const std::optional<std::string> text = single_text(rounded, width, divisor);
    if (text && !text->empty() && static_cast<int>(text->size()) <= width) return shown(rounded);
  }
  return {};
}

// What a field of `width` characters holds, in a person's words, and the
// nearest value that fits.
std::string what_fits(double value, int width, double divisor, Stored kind) {
  std::string words;
  if (kind == Stored::dollars) {
    std::string most;
    for (int i = 0; i < width; ++i) {
      if (i > 0 && (width - i) % 3 == 0) most += ',';
      most += '9';
    }
    words = "the record files keep whole dollars up to " + most + "; above that a round amount such as 12" +
            std::string(static_cast<std::size_t>(width - 1), '0');
  } else {
    words = "write the rate with fewer digits";
  }
  const std::string nearest = nearest_fitting(value, width, divisor);
  return nearest.empty() ? words : words + " (the nearest that fits is " + nearest + ")";
}

// A single stored from `value` after `scale` (the inflation rate is stored
// as its percent divided by 100).
void put_single(std::string& record, FieldSpan field, double value, const Place& place, const FieldName& name,
                Stored kind, double divisor = 1.0) {
  if (!std::isfinite(value)) refuse(place, name.text(), "is not a finite number");
  const std::string text = single_text(value, field.width, divisor).value_or(std::string());
  if (!text.empty() && static_cast<int>(text.size()) <= field.width) {
    put_text(record, field, text);
    return;
  }
  put_fitting(record, field, text, place, name, value, [&] { return what_fits(value, field.width, divisor, kind); });
}

// Writes the byte as it is, with no check of which characters have a meaning.
void put_char(std::string& record, FieldSpan field, char c) { record[static_cast<std::size_t>(field.first - 1)] = c; }

// Record n (from 1) of `base` at its full length, unset bytes blank.
std::string base_record(const PlanFiles* existing, std::string PlanFiles::*file, std::size_t n, int length) {
  // `file` selects which of the three byte strings to read. Without `existing`, or with n beyond
  // its end, the record stays blank.
  std::string record(static_cast<std::size_t>(length), ' ');
  if (existing) {
    const std::string& bytes = existing->*file;
    const std::size_t start = (n - 1) * static_cast<std::size_t>(length);
    // Needed because substr throws when it starts beyond the end. A last record cut short fills
    // only the front of the blank one.
    if (start < bytes.size()) {
      const std::string_view kept = std::string_view(bytes).substr(start, static_cast<std::size_t>(length));
      record.replace(0, kept.size(), kept);
    }
  }
  return record;
}

// The bytes of `existing` after the first `records` records, kept as they are.
std::string kept_tail(const PlanFiles* existing, std::string PlanFiles::*file, std::size_t records, int length) {
  if (!existing) return {};
  const std::string& bytes = existing->*file;
  // With 3 records of 512 bytes the tail starts at offset 1536; a file that ends there or earlier
  // has none.
  const std::size_t start = records * static_cast<std::size_t>(length);
  return start < bytes.size() ? bytes.substr(start) : std::string();
}

std::string encode_master(const PlanSettings& s, const PlanFiles* existing) {
  namespace m = master_layout;
  const Place place{"settings"};
  std::string record = base_record(existing, &PlanFiles::master, 1, kMasterRecordLength);
  put_int16(record, m::kBorderColour, s.border_colour, place, "border colour");
  put_int16(record, m::kBackgroundColour, s.background_colour, place, "background colour");
  put_int16(record, m::kForegroundColour, s.foreground_colour, place, "foreground colour");
  put_int16(record, m::kStatusColour, s.status_colour, place, "status colour");
  put_char(record, m::kFallSpring, s.fall_spring);
  put_int16(record, m::kPrintAnalysis, s.print_analysis, place, "print analysis");
  put_int16(record, m::kPrintBackground, s.print_background, place, "print background documents");
  // The length must match exactly, so that put_text neither pads nor cuts bytes that go to the
  // printer unchanged.
  if (static_cast<int>(s.closing_string.size()) != kClosingStringBytes) {
    refuse(place, "printer closing string", "has " + std::to_string(s.closing_string.size()) + " bytes, not " +
                                                std::to_string(kClosingStringBytes));
  }
  put_text(record, m::kClosingString, s.closing_string);
  put_int16(record, m::kCopies, s.copies, place, "copies");
  put_char(record, m::kPageNumbering, s.page_numbering);
  put_char(record, m::kFinalFormFeed, s.final_form_feed);
  // Only record 1 is rebuilt; whatever follows it in the master file is carried over.
  return record + kept_tail(existing, &PlanFiles::master, 1, kMasterRecordLength);
}

void encode_funding(std::string& record, const PlanChild& child, const Place& place) {
  namespace f = funding_layout;
  put_int16(record, f::kYearOfSchoolAtStart, child.year_of_school_at_start, place, "year of school at start");
  if (static_cast<int>(child.school_start_year.size()) > f::kSchoolStartYear.width) {
    refuse(place, "school start year", "\"" + child.school_start_year + "\" is longer than " +
                                           std::to_string(f::kSchoolStartYear.width) + " bytes");
  }
  put_text(record, f::kSchoolStartYear, child.school_start_year);
  put_single(record, f::kStudentStartingBalance, child.student_starting_balance, place,
             "student account starting balance", Stored::dollars);
  put_single(record, f::kStudentGrowthRate, child.student_growth_rate, place, "student account growth rate", Stored::rate);
  put_single(record, f::kTrustAssets, child.trust_assets, place, "trust assets", Stored::dollars);
  put_single(record, f::kTrustYield, child.trust_yield, place, "trust yield", Stored::rate);
  for (int k = 1; k <= kCostGroups; ++k) {
    const PlanCostGroup& group = child.cost_groups[static_cast<std::size_t>(k - 1)];
    put_single(record, f::cost_group_field(k, f::kGroupPresentCost), group.present_cost, place,
               {"cost group ", k, " present cost"}, Stored::dollars);
    put_single(record, f::cost_group_field(k, f::kGroupGiftsGrants), group.gifts_grants, place,
               {"cost group ", k, " gifts/grants"}, Stored::dollars);
    put_single(record, f::cost_group_field(k, f::kGroupStudentEarnings), group.student_earnings, place,
               {"cost group ", k, " student earnings"}, Stored::dollars);
    put_int16(record, f::cost_group_field(k, f::kGroupYears), group.years, place, {"cost group ", k, " school years"});
  }
  if (child.annual_deposits.size() > static_cast<std::size_t>(kDepositYears)) {
    refuse(place, "annual deposits", "has " + std::to_string(child.annual_deposits.size()) +
                                         " plan years, at most " + std::to_string(kDepositYears));
  }
  for (int j = 1; j <= kDepositYears; ++j) {
    const auto index = static_cast<std::size_t>(j - 1);
    const double deposit = index < child.annual_deposits.size() ? child.annual_deposits[index] : 0.0;
    put_single(record, f::annual_deposit_field(j), deposit, place, {"annual deposit of plan year ", j}, Stored::dollars);
  }
  put_char(record, f::kDepositsToStudent, child.deposits_to_student);
  put_char(record, f::kRolloverChoice, child.rollover_choice);
  put_single(record, f::kParentalGrowthRate, child.parental_growth_rate, place, "parental account growth rate", Stored::rate);
  put_char(record, f::kFirstWithdrawalAccount, child.first_withdrawal_account);
  put_single(record, f::kInflationRate, child.inflation_rate, place, "inflation rate", Stored::rate, 100.0);
}

// The funding record's fields into the child, as the report program
// decodes them.
void decode_funding(const FundingRecord& funding, PlanChild& child) {
  // Each accessor decodes when called, so a value that does not fit throws from here with the
  // child partly filled. decode_plan catches that and adds the child's name.
  child.year_of_school_at_start = funding.year_of_school_at_start();
  child.school_start_year = funding.school_start_year_text();
  while (!child.school_start_year.empty() && child.school_start_year.back() == ' ') child.school_start_year.pop_back();
  child.student_starting_balance = funding.student_starting_balance();
  child.student_growth_rate = funding.student_growth_rate();
  child.trust_assets = funding.trust_assets();
  child.trust_yield = funding.trust_yield();
  for (int k = 1; k <= kCostGroups; ++k) {
    const CostGroup group = funding.cost_group(k);
    // The singles are widened to double, so 0.1 shows as about 0.10000000149. Encoding it again
    // still gives ".1", since the comparison is made in singles.
    PlanCostGroup& out = child.cost_groups[static_cast<std::size_t>(k - 1)];
    out.present_cost = group.present_cost;
    out.gifts_grants = group.gifts_grants;
    out.student_earnings = group.student_earnings;
    out.years = group.years;
  }
  // Appends, so the child must come with no deposits. Only zeros at the end are then removed: 500,
  // 0, 200 and zeros after them leave three entries, since the position is the plan year.
  for (int j = 1; j <= kDepositYears; ++j) child.annual_deposits.push_back(funding.annual_deposit(j));
  while (!child.annual_deposits.empty() && child.annual_deposits.back() == 0.0) child.annual_deposits.pop_back();
  child.deposits_to_student = funding.deposits_to_student();
  child.rollover_choice = funding.rollover_choice();
  child.parental_growth_rate = funding.parental_growth_rate();
  child.first_withdrawal_account = funding.first_withdrawal_account();
  // The stored fraction, back in percent.
  child.inflation_rate = static_cast<double>(funding.inflation_rate()) * 100.0;
}

}  // namespace

std::optional<std::string> single_field_text(double value, int width) {
  if (!std::isfinite(value)) return std::nullopt;
  std::optional<std::string> text = single_text(value, width, 1.0);
  if (!text || text->empty() || static_cast<int>(text->size()) > width) return std::nullopt;
  return text;
}

PlanFiles encode_plan(const Plan& plan, const PlanFiles* existing) {
  if (plan.children.size() > static_cast<std::size_t>(kMaxChildren)) {
    throw PlanError("the plan has " + std::to_string(plan.children.size()) + " children, at most " +
                    std::to_string(kMaxChildren));
  }
  PlanFiles out;
  out.master = encode_master(plan.settings, existing);
  out.children.reserve(plan.children.size() * kChildRecordLength);
  out.funding.reserve(plan.children.size() * kFundingRecordLength + (existing ? existing->funding.size() : 0));
  for (std::size_t i = 0; i < plan.children.size(); ++i) {
    const PlanChild& child = plan.children[i];
    const std::size_t n = i + 1;
    const Place place{"child " + std::to_string(n) + (child.name.empty() ? "" : " (" + child.name + ")")};
    if (static_cast<int>(child.name.size()) > kMaxNameBytes) {
      refuse(place, "name", "has " + std::to_string(child.name.size()) + " bytes, at most " +
                                std::to_string(kMaxNameBytes));
    }
    std::string children_record = base_record(existing, &PlanFiles::children, n, kChildRecordLength);
    put_text(children_record, children_layout::kName, child.name);
    out.children += children_record;

    std::string funding_record = base_record(existing, &PlanFiles::funding, n, kFundingRecordLength);
    encode_funding(funding_record, child, place);
    out.funding += funding_record;
  }
  out.funding += kept_tail(existing, &PlanFiles::funding, plan.children.size(), kFundingRecordLength);
  return out;
}

Plan decode_plan(const PlanFiles& files) {
  Plan plan;
  const RunSettings s = decode_run_settings(files.master);
  plan.settings.border_colour = s.border_colour;
  plan.settings.background_colour = s.background_colour;
  plan.settings.foreground_colour = s.foreground_colour;
  plan.settings.status_colour = s.status_colour;
  // Kept as stored, without settled_fall_spring, so a character other than "N" or "Y" is not
  // altered by decoding and encoding.
  plan.settings.fall_spring = s.fall_spring;
  plan.settings.print_analysis = s.print_analysis;
  plan.settings.print_background = s.print_background;
  plan.settings.closing_string = s.closing_string;
  plan.settings.copies = s.copies;
  plan.settings.page_numbering = s.page_numbering;
  plan.settings.final_form_feed = s.final_form_feed;

  // The length need not be a multiple of 128: 320 bytes are 2.5 records and count as 2, while 448
  // bytes are 3.5 and count as 4, the last one cut short. An empty file gives a plan without
  // children.
  const std::int16_t count = number_of_children(static_cast<std::int64_t>(files.children.size()));
  for (std::int64_t n = 1; n <= count; ++n) {
    // The children file alone sets the count; a funding file that ends too early yields a short or
    // empty record, read as zero bytes.
    const FundingRecord funding(record_of(files.funding, n, kFundingRecordLength));
    PlanChild child;
    // Decoded outside the try block because the handler needs the name for its message.
    child.name = decode_child_name(record_of(files.children, n, kChildRecordLength));
    try {
      decode_funding(funding, child);
    } catch (const RunError& error) {
      // A field that does not fit where it is stored: the child named, as the
      // report program names it.
      throw RunError(child_label(n, child.name) + ": " + error.what());
    }
    plan.children.push_back(std::move(child));
  }
  return plan;
}

std::string stored_child_name(std::string_view children_record) {
  const FieldSpan field = children_layout::kName;
  const auto first = static_cast<std::size_t>(field.first - 1);
  // An empty record has no name; one shorter than the field gives the bytes it has.
  if (children_record.size() <= first) return {};
  std::string name(children_record.substr(first, static_cast<std::size_t>(field.width)));
  while (!name.empty() && name.back() == ' ') name.pop_back();
  return name;
}

}  // namespace zor
