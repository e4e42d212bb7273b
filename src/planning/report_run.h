#pragma once

// The report program run on a plan's files in memory, to learn whether it
// would refuse them. What the model makes of the files is in results.h.

#include <optional>
#include <string>

#include "base/calendar_date.h"
#include "input/plan.h"

namespace zor::planning {

// Runs the whole report program (settings, screen, every copy, background
// documents, the finish step) on the files as of `today`, without a main
// program, and gives its run-time error message, or nothing when it runs
// through. The verdict of the same files on the same date is kept: asked
// again, it is given without running the report (the run depends on
// nothing else).
std::optional<std::string> report_refusal(const PlanFiles& files, const CalendarDate& today);
// The same, always run (what the kept verdicts are checked against).
std::optional<std::string> report_refusal_run(const PlanFiles& files, const CalendarDate& today);

}  // namespace zor::planning
