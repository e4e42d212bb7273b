/*
 * Fills the table of functions through which the workbench server calls the companion tools.
 */
#include "zorweb/companion_tools.h"

#include "zorweb/handouts.h"
#include "zorplan/plan_export.h"
#include "zorplan/plan_files.h"

namespace zor::zorweb {

namespace {

// What `zorplan export` does with the files.
std::string exported_numbers(const PlanFiles& files, std::int16_t current_year, bool csv) {
  // This comes before the calculation, so files it refuses with an exception never reach
  // run_export, whichever format was asked for.
  tools::check_fields_decode(files);
  const planning::Results data = tools::run_export(files, current_year);
  return csv ? tools::export_csv(data) : tools::export_json(data);
}

}  // namespace

web::CompanionTools companion_tools() {
  web::CompanionTools tools;
  tools.exported_numbers = exported_numbers;
  tools.readable_plan = [](const PlanFiles& files) { return zor::tools::readable_plan(files); };
  tools.handouts_zip = handouts_zip;
  return tools;
}

}  // namespace zor::zorweb
