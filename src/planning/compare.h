#pragma once

// The comparison of a plan's scenarios: the family summary of the plan as
// written (the base) and of each scenario, the plan with the scenario's
// values written in (scenarios.h), side by side. Every figure of a
// scenario is the one `zorplan summary` gives for that plan: the same
// summarize on the same resolved plan and saving years.
//
// Its forms: a text table (a row per scenario and child and for the family,
// and under each scenario's row its difference to the base), JSON and CSV:
//
// JSON {"schema_version": 1, "date", "current_year", "columns": [the figure
// columns], "scenarios": [{"scenario" (0 for the base), "name", "base",
// "changes": [words], "children": [{"child", "name", "figures",
// "difference"}], "family": {"figures", "difference"}, "summary"}]}, where
// "figures" holds the summary's figure columns by name (summary_figure_
// columns: funded_share_percent, balance, level_deposit,
// level_deposit_monthly, ...), "difference" each numeric one minus the
// base's (figure_differences), and "summary" the scenario's whole family
// summary as `zorplan summary --format json` gives it.
//
// With the family's finances each scenario's JSON has its
// "after_expected_grants" (aid_forms.h), and the text closes with each
// scenario's expected Pell Grants and deposits after them beside the
// base's, year by year and in total; the CSV keeps its columns.
//
// CSV: a header, then a row per scenario and child and one per scenario for
// the family (child "family"): scenario, scenario_name, child, name, the
// figure columns, and the same columns prefixed "difference_".

#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/calendar_date.h"
#include "planfile/plan_document.h"
#include "planning/aid_estimate.h"
#include "planning/family_summary.h"

namespace zor::planning {

inline constexpr int kCompareSchemaVersion = 1;
// The base's name in the table.
inline constexpr const char* kBaseScenarioName = "Plan as written";

struct ScenarioSummary {
  std::string name;                  // UTF-8
  bool base = false;
  std::vector<std::string> changes;  // the scenario's values in words
  Plan plan;                         // resolved, with the scenario written in
  FamilySummary summary;
  // With the family's finances: the reading after the expected grants
  // (aid_estimate.h), which the text and JSON show beside the base's.
  std::optional<AfterGrants> aid;
};

struct Comparison {
  CalendarDate date;
  std::vector<ScenarioSummary> rows;  // the base first, then the scenarios in plan order
};

// A scenario (or the base) that cannot be summarized: the report program
// would refuse its plan, or a scenario names what the plan does not have.
// The message names the scenario.
class ScenarioError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Throws ScenarioError; PlanFileError is given as a ScenarioError too.
Comparison compare_scenarios(const PlanDocument& document, const CalendarDate& date);

std::string compare_text(const Comparison& comparison);
nlohmann::ordered_json compare_json_value(const Comparison& comparison);
std::string compare_json(const Comparison& comparison);
std::string compare_csv(const Comparison& comparison);

}  // namespace zor::planning
