#pragma once

// The three fixed-record input files: the master file zor.mst (run and print
// settings), the children file children.zor (one record per child) and the
// funding file funding.zor (the funding assumptions of each child). Numbers
// are stored as decimal text; this header decodes them.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/stored_numbers.h"

namespace zor {

inline constexpr const char* kMasterFileName = "zor.mst";
inline constexpr const char* kChildrenFileName = "children.zor";
inline constexpr const char* kFundingFileName = "funding.zor";
inline constexpr int kMasterRecordLength = 512;
inline constexpr int kChildRecordLength = 128;
inline constexpr int kFundingRecordLength = 512;
inline constexpr int kMaxChildren = 7;
inline constexpr int kCostGroups = 4;
inline constexpr int kDepositYears = 51;

// Number decoding of a field: blanks, tabs, line feeds and carriage returns
// are skipped wherever they stand; then an optional sign, digits with at
// most one point and an optional exponent (E or D, either case), or &H / &O
// with hexadecimal / octal digits. No number reads as 0. Formed in double.
double decode_number(std::string_view field);
// The same by the reading of every form alone, without the quick way for
// plain whole numbers (what that way is checked against).
double decode_number_of_any_form(std::string_view field);
// The same, stored as a single ("Overflow" when it does not fit).
float decode_single(std::string_view field);
// The same, stored as a 16-bit integer rounded half to even ("Overflow"
// when it does not fit).
std::int16_t decode_int16(std::string_view field);

// The run settings of record 1 of the master file.
struct RunSettings {
  std::int16_t border_colour = 0;
  std::int16_t background_colour = 0;
  std::int16_t foreground_colour = 0;
  std::int16_t status_colour = 0;
  char fall_spring = 0;           // unchanged; the driver replaces others by 'Y'
  std::int16_t print_analysis = 0;
  std::int16_t print_background = 0;
  std::string closing_string;     // exactly 5 bytes, unchanged
  std::int16_t copies = 0;        // as decoded; the driver makes 0 into 1
  char page_numbering = 0;
  char final_form_feed = 0;
};

// Decodes record 1 of the master file (512 bytes; a shorter text is read as
// if padded with zero bytes).
RunSettings decode_run_settings(std::string_view record);

// Number of children from the children file's length: length / 128,
// rounded to the nearest whole number with halves to even.
std::int64_t count_children(std::int64_t children_file_length);
// The same, refused beyond the seven children the tables hold: RunError
// "children.zor gives 8 children; the limit is 7 children".
std::int16_t number_of_children(std::int64_t children_file_length);

// Record n (from 1) of a file's bytes cut into records of `length` bytes:
// the bytes there, fewer at the end of the file, none beyond it (the
// decoders read a short record as padded with zero bytes).
std::string_view record_of(std::string_view file, std::int64_t n, int length);

// The Fall/Spring adjustment as a run uses the setting: "N" or "Y"; any
// other character counts as "Y".
char settled_fall_spring(char setting);

// The child name: the name field up to its first blank, every code above 96
// lowered by 32.
std::string decode_child_name(std::string_view children_record);

// The child as every message names it: "Child 2 (CLEO)", with its decoded
// name.
std::string child_label(std::int64_t c, const std::string& name);

// One cost group of the funding record, decoded.
struct CostGroup {
  float present_cost = 0;
  float gifts_grants = 0;
  float student_earnings = 0;
  std::int16_t years = 0;
};

// A funding record (512 bytes). Each accessor decodes its field when it is
// called, so a field that the projection never reads is never decoded; a
// value that does not fit where it is stored is refused naming its field
// ("Overflow in the trust assets", "Overflow in cost group 2").
class FundingRecord {
 public:
  // The record text; shorter texts are read as padded with zero bytes.
  explicit FundingRecord(std::string_view record);

  std::int16_t year_of_school_at_start() const;
  // The school start year field as text (5 bytes) and its number.
  std::string school_start_year_text() const;
  double school_start_year_number() const;
  float student_starting_balance() const;
  float student_growth_rate() const;    // percent
  float trust_assets() const;
  float trust_yield() const;            // percent
  // Cost group k, 1 to 4.
  CostGroup cost_group(int k) const;
  // The number of school years of cost group k alone, its amounts not
  // decoded.
  std::int16_t cost_group_years(int k) const;
  // The first cost group's gifts/grants, decoded by itself.
  float pre_school_gifts() const;
  // The scheduled deposit of plan year j, 1 to 51.
  float annual_deposit(int j) const;
  char deposits_to_student() const;
  char rollover_choice() const;
  // As stored: 0 is not yet replaced by the student rate.
  float parental_growth_rate() const;   // percent
  char first_withdrawal_account() const;
  // Percent divided by 100, stored as a single fraction.
  float inflation_rate() const;

  const std::string& bytes() const { return record_; }

 private:
  std::string record_;
};

}  // namespace zor
