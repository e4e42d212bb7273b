#pragma once

// The readable plan as zor::Plan, for the callers that need the record
// files' plan straight from a TOML text: tests, golden runs, benchmarks.
// The plan document (plan_document.h) is the full form; these wrap it.

#include <optional>
#include <string>
#include <string_view>

#include "base/calendar_date.h"
#include "input/plan.h"
#include "planfile/plan_document.h"

namespace zor {

// Reads a plan from TOML text and resolves it on `today`. Without a date a
// child that gives its age is refused (PlanFileError at its age). Throws
// PlanFileError.
Plan read_plan_toml(std::string_view text, std::optional<CalendarDate> today = std::nullopt);

// Writes the plan as commented TOML, every field of every child set.
// read_plan_toml(write_plan_toml(p)) gives p again.
std::string write_plan_toml(const Plan& plan);

// The sample plan of `zorplan new` dated from `today`, resolved on it.
Plan sample_plan(const CalendarDate& today);

}  // namespace zor
