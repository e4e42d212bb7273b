#include "planning/report_run.h"

#include <memory>

#include "base/run_error.h"
#include "driver/report_in_memory.h"
#include "input/input_files.h"
#include "model/child_plan_tables.h"
#include "model/projection.h"
#include "model/simulation.h"

namespace zor::planning {

std::optional<std::string> report_refusal(const PlanFiles& files, const CalendarDate& today) {
  try {
    run_report_in_memory(files, today);
  } catch (const RunError& e) {
    return std::string(e.what());
  }
  return std::nullopt;
}

namespace {

std::string_view record(const std::string& file, std::int64_t n, int length) {
  const auto start = static_cast<std::size_t>((n - 1) * length);
  if (start >= file.size()) return {};
  return std::string_view(file).substr(start, static_cast<std::size_t>(length));
}

}  // namespace

PlanYears plan_years(const PlanFiles& files, std::int16_t current_year) {
  const RunSettings settings = decode_run_settings(files.master);
  const char fall_spring = settings.fall_spring == 'N' ? 'N' : 'Y';
  const std::int64_t count = count_children(static_cast<std::int64_t>(files.children.size()));
  PlanYears out;
  if (count < 1 || count > kMaxChildren) return out;
  auto tables = std::make_unique<ChildPlanTables>();
  tables->number_of_children = static_cast<std::int16_t>(count);
  tables->current_year = current_year;
  const ProjectionContext context{current_year, fall_spring};
  for (int c = 1; c <= count; ++c) {
    const FundingRecord funding(record(files.funding, c, kFundingRecordLength));
    project_child(*tables, c, funding, record(files.children, c, kChildRecordLength), context);
  }
  prepare_report(*tables);
  // The summary has a row for each year of the family plan span, and one
  // more for the half-year tail under the Fall/Spring adjustment.
  out.summary_rows = tables->family_plan_span() + (fall_spring == 'N' ? 0 : 1);
  for (int c = 1; c <= count; ++c) {
    ChildYears years;
    years.already_in_school = tables->child[c].already_in_school == 1;
    adjust_first_school_year(*tables, c, fall_spring);
    take_off_years_until_school(*tables, c);
    years.school_years = tables->child[c].school_years;
    years.last_simulated_year = last_simulated_plan_year(*tables, c, fall_spring);
    out.children.push_back(years);
  }
  return out;
}

}  // namespace zor::planning
