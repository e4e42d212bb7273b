#pragma once

// The family summary and the solver's answers as text (one screen, in
// plain words), JSON and CSV. Every form carries the same figures; the JSON
// has a schema version. Names are written as their code page 437
// characters in UTF-8; a terminal needs them escaped (base/terminal_text.h).

#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/calendar_date.h"
#include "planning/deposit_solver.h"
#include "planning/family_summary.h"
#include "planning/number_forms.h"

namespace zor::planning {

inline constexpr int kSummarySchemaVersion = 1;
inline constexpr int kSolveSchemaVersion = 1;

std::string summary_text(const FamilySummary& summary);
nlohmann::ordered_json summary_json_value(const FamilySummary& summary);
std::string summary_json(const FamilySummary& summary);
// One header line, then a row per child and one for the family (child
// "family"): the figure columns below, then the assumptions.
std::string summary_csv(const FamilySummary& summary);

// The figures as named columns, flat, in the CSV's order: what a table of
// several summaries (a comparison of scenarios) puts side by side, and
// subtracts for a difference. A value that does not apply is null.
struct FigureColumn {
  std::string name;
  std::function<nlohmann::ordered_json(const SummaryFigures&)> value;
};
const std::vector<FigureColumn>& summary_figure_columns();
// Each numeric figure column of `scenario` minus that of `base`, by name,
// as their JSON values give it (null where either has none; the years and
// counts of the deposit windows too, so a later start shows as +3).
nlohmann::ordered_json figure_differences(const SummaryFigures& scenario, const SummaryFigures& base);

// A closing deposit as JSON: from_year, to_year, deposits, yearly, monthly,
// unrounded, more_than, account.
nlohmann::ordered_json deposit_json(const ClosingDeposit& deposit);

// The solver's answers for the children solved (one, or all in file order);
// `family` adds them when all children were solved in file order.
std::string solve_text(const std::vector<SolvedDeposit>& solved, bool family);
nlohmann::ordered_json solve_json_value(const std::vector<SolvedDeposit>& solved, const CalendarDate& date, bool family);
std::string solve_json(const std::vector<SolvedDeposit>& solved, const CalendarDate& date, bool family);

// What each choice's letters mean, by the plan file's key, and the letters
// that answer yes to its question as the plan form asks it:
// {"deposits_to_student": {"letters": {"Y": "...", "N": "..."}, "yes": ["Y"]}, ...}.
nlohmann::ordered_json choice_meanings_json();

// The figures as the summary's JSON gives them ("cost_today", ...,
// "one_sum_now": {...}, "level_deposit": {...}).
nlohmann::ordered_json figures_json_value(const SummaryFigures& figures);
}  // namespace zor::planning
