#include "model/copy_run.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "family.h"
#include "model_printers.h"
#include "support/golden_run.h"
#include "support/recording_listener.h"

namespace zor {
namespace {

// Ada starts school in two years (two years before school), Bo is in
// school and takes Ada's rollover.
Plan two_children() {
  PlanChild ada = zortest::example_child("Ada", 2);
  ada.cost_groups[0].years = 1;
  ada.annual_deposits = {500, 500, 500, 500};
  PlanChild bo = zortest::example_child("Bo", 0);
  bo.cost_groups[0].years = 1;
  bo.rollover_choice = 'B';
  Plan plan = zortest::family_of({ada, bo});
  plan.settings.fall_spring = 'N';
  return plan;
}

// The model's steps in the order of the report: per child the cost
// projection (with each year before school, counted), the simulation's
// years and transfers, the alternatives and the funding analysis; then the
// summary, row by row and child by child, and its totals.
TEST(CopyRun, StatesTheOrderOfTheReport) {
  auto tables = std::make_unique<ChildPlanTables>();
  RecordingListener recorder;
  run_model(*tables, encode_plan(two_children()), zortest::kYear, recorder);

  std::vector<std::string> seen;
  for (const SimulationEvent& event : recorder.events()) {
    if (const auto* step = std::get_if<ModelStep>(&event)) {
      seen.push_back(step->step + " " + std::to_string(step->child) + " " + std::to_string(step->year));
    } else if (const auto* row = std::get_if<YearRow>(&event)) {
      seen.push_back("year_row " + std::to_string(row->child) + " " + std::to_string(row->plan_year));
    } else if (const auto* line = std::get_if<TransferLine>(&event)) {
      seen.push_back("transfer " + std::to_string(line->to_child));
    }
  }
  // Ada: school in plan year 3 becomes plan year 2 without the Fall/Spring
  // adjustment, so one year before school; her simulation ends in plan year
  // 2 (first school year + school years - 1). Bo: plan year 1 only. The
  // family plan span is 1 + 3 - 0 = 4 years, 4 rows without the tail.
  const std::vector<std::string> expected = {
      "cost_projection_starts 1 0", "pre_school_year 1 1", "pre_school_year_counted 1 1", "school_years 1 0",
      "cost_totals 1 0",            "simulation_starts 1 0", "year_row 1 1",           "year_row 1 2",
      "transfer 2",                 "alternatives_computed 1 0", "narrative_starts 1 0", "narrative_figures 1 0",
      "narrative_balance 1 0",      "cost_projection_starts 2 0", "school_years 2 0",   "cost_totals 2 0",
      "simulation_starts 2 0",      "year_row 2 1",           "alternatives_computed 2 0", "narrative_starts 2 0",
      "narrative_figures 2 0",      "narrative_balance 2 0",  "summary_starts 0 0",    "summary_row_starts 0 1",
      "summary_figure 1 1",         "summary_figure 2 1",     "summary_row_ends 0 1",  "summary_row_starts 0 2",
      "summary_figure 1 2",         "summary_figure 2 2",     "summary_row_ends 0 2",  "summary_row_starts 0 3",
      "summary_figure 1 3",         "summary_figure 2 3",     "summary_row_ends 0 3",  "summary_row_starts 0 4",
      "summary_figure 1 4",         "summary_figure 2 4",     "summary_row_ends 0 4",  "summary_totals_start 0 0",
      "summary_child_total 1 0",    "summary_child_total 2 0", "summary_cash_flow_total 0 0", "summary_child_costs 1 0",
      "summary_child_costs 2 0",    "summary_costs_total 0 0",
  };
  EXPECT_EQ(seen, expected);

  // What the model leaves for each block.
  const ChildPlan& ada = tables->child[1];
  const ChildPlan& bo = tables->child[2];
  EXPECT_EQ(ada.first_school_year, 2);
  EXPECT_EQ(ada.cost_total_gifts_grants, ada.total_gifts_grants + ada.pre_school_gifts);
  EXPECT_EQ(ada.cost_total_deposits, ada.cost_total_gifts_grants + ada.total_student_earnings);
  EXPECT_EQ(ada.last_simulated_plan_year, 2);
  EXPECT_EQ(ada.planned_parental_contributions, 1000);
  EXPECT_EQ(ada.rollover_received, 0);  // the first child receives none
  // Ada's transfer goes into her last plan year, 2, which Bo (one school
  // year, no half-year tail) does not simulate: he received nothing.
  EXPECT_GT(ada.final_parental_balance, 0);
  EXPECT_EQ(bo.rollover_received, 0);
  EXPECT_EQ(bo.summary_name, "BO");
  EXPECT_EQ(tables->summary.row_count, 4);
  EXPECT_EQ(tables->summary.cash_flow_grand_total, ada.child_cash_flow_total + bo.child_cash_flow_total);
  EXPECT_EQ(tables->summary.future_costs_grand_total, ada.total_future_costs + bo.total_future_costs);
  // The scheduled deposits are not changed by the summary's figures.
  EXPECT_EQ(ada.annual_deposit[1], 500);
  EXPECT_EQ(ada.cash_flow_figure[1], 500);
}

struct OverflowCase {
  const char* what;
  void (*change)(Plan&);
  std::string message;
  std::string printed_last;  // the end of what the run printed before it stopped
};

// An overflow in the model's steps names the child (or the summary) and
// what was being stored, and the run has printed exactly what comes before
// that step.
TEST(CopyRun, AnOverflowNamesTheChildAndTheFieldAfterWhatWasPrintedBeforeIt) {
  const OverflowCase cases[] = {
      {"simulation",
       [](Plan& p) {
         p.children[0].student_starting_balance = 3e38;
         p.children[0].student_growth_rate = 50;
       },
       "zorrep: Child 1 (ADA): Overflow in the student account balance of plan year 1\n",
       // The funding account heading, no row.
       "----  -------  ------  -------    -------  ------  -------    ------   -------\r\n\r\n"},
      {"pre-school gifts/grants",
       [](Plan& p) { p.children[0].cost_groups[0] = {0, 3e38, 0, 1}; },
       "zorrep: Child 1 (ADA): Overflow in the total gifts/grants of plan year 1\n",
       // The first pre-school row (3E+38 in double's exponent form, the
       // last one wrapped at column 80), before its end-of-row step.
       "2026     n/a               0         0     % 30000000D+31       0    % 30000000D\r\n+31\r\n"},
      {"the summary's TOTAL row",
       [](Plan& p) {
         p.children[0].annual_deposits = {3e38};
         p.children[1].annual_deposits = {0, 3e38};
         p.children[1].rollover_choice = 'N';
       },
       "zorrep: Cash flow summary: Overflow in the TOTAL row\n",
       // The TOTAL row's caption and both children's totals (columns 25 and
       // 43), left open: the second one's addition to the grand total
       // overflows.
       "TOTAL" + std::string(19, ' ') + "% 30000000E+31" + std::string(4, ' ') + "% 30000000E+31"},
  };
  for (const OverflowCase& c : cases) {
    Plan plan = two_children();
    plan.children[0].school_start_year = std::to_string(zortest::kYear + 2);
    c.change(plan);
    const zortest::RunOutcome outcome = zortest::run_plan(plan, CalendarDate{zortest::kYear, 3, 5});
    EXPECT_EQ(outcome.exit_status, 255) << c.what;
    EXPECT_EQ(outcome.error_message, c.message) << c.what;
    EXPECT_TRUE(outcome.printer_bytes.ends_with(c.printed_last))
        << c.what << ": ..." << outcome.printer_bytes.substr(outcome.printer_bytes.size() - std::min<std::size_t>(200, outcome.printer_bytes.size()));
  }
}

}  // namespace
}  // namespace zor
