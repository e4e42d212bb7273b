#pragma once

// A family's plan as readable values: what the three input files hold, field
// by field. encode_plan writes it into the record layouts, decode_plan reads
// it back with the report program's own decoding.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace zor {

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

// Encodes the plan. With `existing`, every byte the plan does not set is
// kept from those files. A value that does not fit its field throws
// PlanError naming the child, the field and the limit.
PlanFiles encode_plan(const Plan& plan, const PlanFiles* existing = nullptr);
// Decodes the three files' bytes with the report program's decoding.
Plan decode_plan(const PlanFiles& files);

}  // namespace zor
