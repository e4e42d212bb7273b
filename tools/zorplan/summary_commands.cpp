#include "zorplan/summary_commands.h"

#include <optional>
#include <ostream>
#include <sstream>

#include "base/run_error.h"
#include "base/terminal_text.h"
#include "planfile/plan_document.h"
#include "planning/aid_estimate.h"
#include "planning/aid_forms.h"
#include "planning/deposit_solver.h"
#include "planning/family_summary.h"
#include "planning/plan_checks.h"
#include "planning/summary_forms.h"
#include "zorplan/plan_commands.h"
#include "zorplan/plan_files.h"

namespace zor::tools {

namespace {

// The plan of PLAN or of the folder's files, checked on the date: every
// check on `err`; nothing when the plan cannot be read or has an error.
// `saving` gets each child's saving years, which the summary's deposits
// keep to, and `finances` the plan's finances for the aid estimate (when
// it is given).
std::optional<Plan> checked_plan(const SummaryOptions& options, const CalendarDate& date, std::ostream& err,
                                 std::vector<planning::SavingYears>& saving,
                                 std::optional<planning::AidFinances>* finances = nullptr) {
  std::string name;
  PlanDocument document;
  if (options.folder.empty()) {
    name = shown_name(options.plan);
    try {
      document = read_plan_document_any(read_text(options.plan));
    } catch (const PlanFileError& e) {
      err << "zorplan: " << read_error_line(name, e) << "\n";
      return std::nullopt;
    }
  } else {
    name = options.folder;
    bool found = false;
    const PlanFiles files = read_plan_files(options.folder, &found);
    if (!found) throw std::runtime_error("no zor.mst, children.zor or funding.zor in " + options.folder);
    document = document_of(readable_plan(files));
  }
  saving = planning::saving_years(document);
  if (finances) *finances = planning::aid_finances(document);
  std::optional<planning::CheckedPlan> checked = checked_for_use(name, document, date, err);
  if (!checked) return std::nullopt;
  return std::move(checked->plan);
}

template <typename Run>
int run_command(const SummaryOptions& options, std::ostream& out, std::ostream& err, Run&& run,
                std::optional<planning::AidFinances>* finances = nullptr) {
  const CalendarDate& date = options.date;
  try {
    std::vector<planning::SavingYears> saving;
    const std::optional<Plan> plan = checked_plan(options, date, err, saving, finances);
    if (!plan) return 1;
    out << run(*plan, options, date, saving) << std::flush;
    if (!out) {
      err << "zorplan: cannot write to standard output\n";
      return 1;
    }
  } catch (const std::exception& e) {
    err << "zorplan: " << terminal_text(e.what()) << "\n";
    return 1;
  }
  return 0;
}

}  // namespace

int summary_command(const SummaryOptions& options, std::ostream& out, std::ostream& err) {
  std::optional<planning::AidFinances> finances;
  return run_command(
      options, out, err,
      [&finances](const Plan& plan, const SummaryOptions& options, const CalendarDate& date,
                  const std::vector<planning::SavingYears>& saving) {
        const planning::FamilySummary summary = planning::summarize(plan, date, saving);
        // With the family's finances, the reading after the expected grants
        // follows (not in the CSV, whose columns stay the summary's).
        if (finances && options.format != "csv") {
          const planning::AfterGrants aid = planning::after_expected_grants(*finances, plan, date, saving);
          if (options.format == "json") return planning::summary_json_with_aid(summary, aid);
          return terminal_lines(planning::summary_text(summary) + planning::aid_text(aid, summary));
        }
        if (options.format == "json") return planning::summary_json(summary);
        if (options.format == "csv") return planning::summary_csv(summary);
        return terminal_lines(planning::summary_text(summary));
      },
      &finances);
}

int solve_command(const SummaryOptions& options, std::ostream& out, std::ostream& err) {
  std::optional<planning::AidFinances> finances;
  return run_command(
      options, out, err,
      [&finances](const Plan& plan, const SummaryOptions& options, const CalendarDate& date,
                  const std::vector<planning::SavingYears>& saving) {
        const planning::SolveOptions window{options.from_year, options.to_year, saving};
        const auto solve = [&](const Plan& on) {
          if (options.child) return std::vector<planning::SolvedDeposit>{
              planning::solve_deposit(on, date.year, *options.child, window)};
          return planning::solve_family(on, date.year, window).children;
        };
        const std::vector<planning::SolvedDeposit> solved = solve(plan);
        const bool family = !options.child;
        if (finances) {
          // The same deposits on the plan with the summary's expected
          // grants received (the reading after the expected grants).
          const planning::AfterGrants aid = planning::after_expected_grants(*finances, plan, date, saving);
          const std::vector<planning::SolvedDeposit> after = solve(aid.plan_with_grants);
          if (options.format == "json") return planning::solve_json_with_aid(solved, after, date, family);
          return terminal_lines(planning::solve_text(solved, family) + planning::solve_aid_text(after, family));
        }
        if (options.format == "json") return planning::solve_json(solved, date, family);
        return terminal_lines(planning::solve_text(solved, family));
      },
      &finances);
}

}  // namespace zor::tools
