#pragma once

// A family's plan as readable values: what the three input files hold, field
// by field. encode_plan writes it into the record layouts, decode_plan reads
// it back with the report program's own decoding.

#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace zor {

// A plan that the record layouts cannot hold (a value too wide for its
// field, too many children or deposits, a name too long); the message names
// the child, the field and the limit.
class PlanError : public std::runtime_error {
 public:
  explicit PlanError(const std::string& message) : std::runtime_error(message) {}
};

struct PlanSettings {
  int border_colour = 0;
  int background_colour = 1;
  int foreground_colour = 7;
  int status_colour = 15;
  char fall_spring = 'Y';
  int print_analysis = 1;
  int print_background = 0;
  std::string closing_string = std::string(5, ' ');  // 5 bytes, sent as they are
  int copies = 1;
  char page_numbering = 'Y';
  char final_form_feed = 'N';
};

struct PlanCostGroup {
  double present_cost = 0;
  double gifts_grants = 0;
  double student_earnings = 0;
  int years = 0;
};

struct PlanChild {
  std::string name;                   // up to 31 bytes
  int year_of_school_at_start = 1;
  std::string school_start_year;      // up to 5 bytes of text, e.g. "2028"
  double student_starting_balance = 0;
  double student_growth_rate = 0;     // percent
  double trust_assets = 0;
  double trust_yield = 0;             // percent
  std::array<PlanCostGroup, 4> cost_groups{};
  std::vector<double> annual_deposits;  // plan years 1.. (at most 51)
  char deposits_to_student = 'N';
  char rollover_choice = 'N';
  double parental_growth_rate = 0;    // percent; 0 means "as the student rate"
  char first_withdrawal_account = 'Y';
  double inflation_rate = 0;          // percent, as stored in the file
};

struct Plan {
  PlanSettings settings;
  std::vector<PlanChild> children;
};

// The bytes of the three files.
struct PlanFiles {
  std::string master;     // zor.mst
  std::string children;   // children.zor
  std::string funding;    // funding.zor
};

// Encodes the plan. Every number is written as the shortest decimal text
// that the report program reads back to the same stored value, left in its
// field and padded with blanks; every deposit field of plan years 1 to 51 is
// set (a year the plan does not list holds 0). With `existing`, every byte
// the plan does not set (the unused fields) is kept from those files; without
// it such bytes are blanks. The children file holds exactly the plan's
// children; extra funding records of `existing` are kept (the report program
// ignores them). A value that does not fit its field throws PlanError naming
// the child, the field and the limit.
PlanFiles encode_plan(const Plan& plan, const PlanFiles* existing = nullptr);
// The text that encode_plan writes for an amount stored as a single (a
// deposit, a cost, a balance) in a field of `width` characters, without the
// padding blanks; nothing when the amount does not fit the field (or is not
// finite, or beyond the single range).
std::optional<std::string> single_field_text(double value, int width);

// Decodes the three files' bytes with the report program's decoding: the
// child name as the report prints it, numbers as stored (singles, 16-bit
// integers), rates in percent (the inflation rate as its stored fraction
// times 100), copies as stored (0 stays 0),
// the school start year's text without trailing blanks, the deposits without
// trailing zero years. A children file of 8 or more children is refused
// as the report program refuses it (RunError); a non-finite field throws
// RunError("Overflow").
Plan decode_plan(const PlanFiles& files);

// The name field of a children record as it is stored: its 31 bytes without
// the blanks that pad it at the end. Written back by encode_plan it gives
// the same bytes, where decode_plan's name (as the report prints it, cut at
// the first blank and upper-cased) would change "Mary Ann" or "Zo\x89".
std::string stored_child_name(std::string_view children_record);

}  // namespace zor
