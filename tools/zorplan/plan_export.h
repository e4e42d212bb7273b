#pragma once

// The numbers behind the printed report, for a spreadsheet: the results of
// the model of one copy of the analysis run on the folder's files, without
// printing (planning/results.h), written as the planning layer writes them
// (planning/results_export.h; docs/export-columns.md lists the columns).

#include <cstdint>
#include <string>

#include "input/plan.h"
#include "planning/results.h"

namespace zor::tools {

// Runs the model on the files as the report program would in
// `current_year`. Throws RunError when the model refuses the plan (8 or
// more children included).
planning::Results run_export(const PlanFiles& files, std::int16_t current_year);

std::string export_json(const planning::Results& results);
std::string export_csv(const planning::Results& results);

}  // namespace zor::tools
