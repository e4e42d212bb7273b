#pragma once

// The report program run on a plan's files in memory, to learn whether it
// would refuse them and what the model makes of them. Kept to these two
// calls so that the model's own in-memory routine can take their place.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/calendar_date.h"
#include "input/plan.h"

namespace zor::planning {

// Runs the whole report program (settings, screen, every copy, background
// documents, the finish step) on the files as of `today`, without a main
// program, and gives its run-time error message, or nothing when it runs
// through.
std::optional<std::string> report_refusal(const PlanFiles& files, const CalendarDate& today);

// What the model makes of one child's plan years.
struct ChildYears {
  bool already_in_school = false;  // the school start year is before the current year
  int school_years = 0;            // of the cost groups
  int last_simulated_year = 0;     // the funding account table's last plan year; 0 for none
};

struct PlanYears {
  std::vector<ChildYears> children;
  int summary_rows = 0;  // the cash flow summary's year rows (plan years 1 to this)
};

// The years of every child of the files in `current_year`, from the
// model's projection and the report's adjustments. The files must be ones
// the report program runs through (report_refusal gives nothing).
PlanYears plan_years(const PlanFiles& files, std::int16_t current_year);

}  // namespace zor::planning
