/*
 * Forwards to the planning layer: run_export turns the files into results, and the two writers
 * turn those results into JSON or CSV text.
 */
#include "zorplan/plan_export.h"

#include "planning/results_export.h"

namespace zor::tools {

planning::Results run_export(const PlanFiles& files, std::int16_t current_year) {
  return planning::results_of(files, current_year);
}

std::string export_json(const planning::Results& results) { return planning::results_json(results); }

std::string export_csv(const planning::Results& results) { return planning::results_csv(results); }

}  // namespace zor::tools
