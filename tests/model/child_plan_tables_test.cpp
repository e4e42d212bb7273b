/*
 * Verifies that one set of ChildPlanTables can serve several copies of a report. A family is
 * encoded once, loaded and run; the tables are then cleared, loaded from the same files and run
 * again, and both the loaded state and the finished state must match the first pass. Snapshots
 * taken after each stage are the yardstick, and differences names the entries that disagree. A
 * second test pins which values clearing leaves alone.
 */
#include "model/child_plan_tables.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <utility>

#include "family.h"
#include "model/copy_run.h"
#include "model_printers.h"
#include "support/recording_listener.h"

namespace zor {
namespace {

// Every entry in which two copies of the tables differ, by name.
std::string differences(const ChildPlanTables& a, const ChildPlanTables& b) {
  std::ostringstream out;
  // Pointers to members let one loop walk all these tables and print name, child and year. A table
  // missing from this list would go unnamed in the output.
  const std::pair<const char*, YearTable ChildPlan::*> year_tables[] = {
      {"cost at present", &ChildPlan::cost_at_present},
      {"future costs", &ChildPlan::future_costs},
      {"gifts/grants", &ChildPlan::gifts_grants},
      {"student earnings", &ChildPlan::student_earnings},
      {"total deposits", &ChildPlan::total_deposits},
      {"annual deposit", &ChildPlan::annual_deposit},
      {"deposit to student account", &ChildPlan::deposit_to_student_account},
      {"student account deposits", &ChildPlan::student_account_deposits},
      {"parental net growth", &ChildPlan::parental_net_growth},
      {"student net growth", &ChildPlan::student_net_growth},
      {"fund ending balance", &ChildPlan::fund_ending_balance},
      {"yearly shortage", &ChildPlan::yearly_shortage},
      {"discounted shortage", &ChildPlan::discounted_shortage},
      {"cash flow figure", &ChildPlan::cash_flow_figure},
  };
  // Goes through every slot, not just those of the children in the plan, so values left behind in
  // an unused slot show up too.
  for (int c = 0; c < kChildSlots; ++c) {
    const ChildPlan& x = a.child[c];
    const ChildPlan& y = b.child[c];
    for (const auto& [name, table] : year_tables) {
      for (int j = 0; j < kPlanYearSlots; ++j) {
        // Compares exactly, without a tolerance: the same input run through the same steps has to
        // give the same numbers.
        if ((x.*table)[j] != (y.*table)[j]) {
          out << name << " (" << c << ", " << j << "): " << (x.*table)[j] << " vs " << (y.*table)[j] << "\n";
        }
      }
    }
    if (x.calendar_year != y.calendar_year) out << "calendar year of child " << c << "\n";
    if (x.years_in_cost_group != y.years_in_cost_group) out << "years in cost group of child " << c << "\n";
// Relies on x, y, c and out of the enclosing loop and prints the field's own name through #field.
// A field used here needs both == and an output operator.
#define ZOR_COMPARE(field) \
  if (!(x.field == y.field)) out << #field << " of child " << c << ": " << x.field << " vs " << y.field << "\n"
    ZOR_COMPARE(child_name);
    ZOR_COMPARE(report_flag);
    ZOR_COMPARE(school_start_year_text);
    ZOR_COMPARE(year_of_school_at_start);
    ZOR_COMPARE(student_starting_balance);
    ZOR_COMPARE(student_growth_rate);
    ZOR_COMPARE(parental_growth_rate);
    ZOR_COMPARE(trust_assets);
    ZOR_COMPARE(trust_yield);
    ZOR_COMPARE(inflation_rate);
    ZOR_COMPARE(pre_school_gifts);
    ZOR_COMPARE(deposits_to_student);
    ZOR_COMPARE(rollover_choice);
    ZOR_COMPARE(first_withdrawal_account);
    ZOR_COMPARE(first_school_year);
    ZOR_COMPARE(already_in_school);
    ZOR_COMPARE(years_until_school);
    ZOR_COMPARE(school_years);
    ZOR_COMPARE(total_cost_at_present);
    ZOR_COMPARE(total_future_costs);
    ZOR_COMPARE(total_gifts_grants);
    ZOR_COMPARE(total_student_earnings);
    ZOR_COMPARE(total_net_growth);
    ZOR_COMPARE(negative_balance_total);
    ZOR_COMPARE(single_sum_deposit);
    ZOR_COMPARE(student_rate_single_sum);
    ZOR_COMPARE(parental_rate_annual_deposit);
    ZOR_COMPARE(student_rate_annual_deposit);
    ZOR_COMPARE(child_cash_flow_total);
    ZOR_COMPARE(cost_total_gifts_grants);
    ZOR_COMPARE(cost_total_deposits);
    ZOR_COMPARE(last_simulated_plan_year);
    ZOR_COMPARE(final_parental_balance);
    ZOR_COMPARE(final_student_balance);
    ZOR_COMPARE(planned_parental_contributions);
    ZOR_COMPARE(deposit_span);
    ZOR_COMPARE(narrative_gifts_grants);
    ZOR_COMPARE(trust_fund_earnings);
    ZOR_COMPARE(parental_rollover_received);
    ZOR_COMPARE(student_rollover_received);
    ZOR_COMPARE(rollover_received);
    ZOR_COMPARE(contributions_shown);
    ZOR_COMPARE(combined_balance);
    ZOR_COMPARE(summary_name);
#undef ZOR_COMPARE
  }
  // These groups are compared as a whole, so the output says only which group differs, not which
  // value in it.
  if (!(a.simulation == b.simulation)) out << "simulation working values\n";
  if (!(a.alternatives == b.alternatives)) out << "alternatives working values\n";
  if (!(a.summary == b.summary)) out << "cash flow summary\n";
  if (a.number_of_children != b.number_of_children) out << "number of children\n";
  if (a.current_year != b.current_year) out << "current year\n";
  return out.str();
}

// The test below needs this family to produce at least one transfer between children and a
// negative balance total for Ada, who is child 1. Changes to the amounts or rollover choices must
// keep both, or its assertions stop the test.
Plan three_children() {
  PlanChild ada = zortest::example_child("Ada", 0);
  ada.student_starting_balance = 500;
  ada.student_growth_rate = 6;
  ada.parental_growth_rate = 4;
  ada.trust_assets = 200;
  ada.trust_yield = 4.5;
  ada.annual_deposits = {1000, 1000, 1000, 1000};
  ada.cost_groups[0].present_cost = 2500;  // short in the later years
  PlanChild bo = zortest::example_child("Bo", 2);
  bo.rollover_choice = 'Y';
  bo.deposits_to_student = 'Y';
  bo.annual_deposits.assign(10, 300);
  bo.student_growth_rate = 3.5;
  PlanChild cleo = zortest::example_child("Cleopatra", -1);
  cleo.rollover_choice = 'P';
  cleo.first_withdrawal_account = 'N';
  cleo.cost_groups[1] = {250, 5, 0, 2};
  cleo.student_starting_balance = 2000;
  cleo.student_growth_rate = 5;
  return zortest::family_of({ada, bo, cleo});
}

TEST(ChildPlanTables, ClearingAndLoadingAgainGivesTheFirstCopysTables) {
  for (char fall_spring : {'Y', 'N'}) {
    Plan plan = three_children();
    plan.settings.fall_spring = fall_spring;
    // Both passes load from these same bytes, so a difference between them can come only from the
    // tables.
    const PlanFiles files = encode_plan(plan);
    auto tables = std::make_unique<ChildPlanTables>();
    load_copy(*tables, files, zortest::kYear);
    // Taken before run_copy, which writes its results into the same tables.
    const auto first_copy = std::make_unique<ChildPlanTables>(*tables);
    RecordingListener first_pass;
    run_copy(*tables, fall_spring, first_pass);
    // This and the next two assertions make sure the run has really changed the tables. If it had
    // not, the comparison after clearing would hold even if clearing did nothing.
    ASSERT_FALSE(first_pass.transfers().empty());  // the copy coupled its children
    ASSERT_LT(tables->child[1].negative_balance_total, 0);
    ASSERT_NE(differences(*tables, *first_copy), "");
    const auto after_first_pass = std::make_unique<ChildPlanTables>(*tables);

    // Clearing comes before loading, so that results of the first pass cannot remain in entries
    // that loading does not write.
    clear_for_next_copy(*tables);
    load_copy(*tables, files, zortest::kYear);
    EXPECT_EQ(differences(*tables, *first_copy), "") << fall_spring;
    // The equality operator is checked as well as the named list, so the result does not rest on
    // that list alone.
    EXPECT_TRUE(*tables == *first_copy);

    // The second copy's model runs as the first did and leaves the same
    // tables.
    RecordingListener second_pass;
    // Uses a new listener, so its events can be compared one for one, in order, with those of the
    // first pass.
    run_copy(*tables, fall_spring, second_pass);
    EXPECT_EQ(second_pass.events(), first_pass.events()) << fall_spring;
    EXPECT_TRUE(*tables == *after_first_pass) << differences(*tables, *after_first_pass);
  }
}

TEST(ChildPlanTables, ClearingKeepsTheRunValues) {
  auto tables = std::make_unique<ChildPlanTables>();
  tables->current_year = 2026;
  tables->number_of_children = 3;
  tables->child[2].school_years = 9;
  // family_plan_span() returns a reference into the tables, so it can be assigned, and clearing
  // must reset it as well.
  tables->family_plan_span() = 12;
  // Slot 7 lies beyond the three children set above: clearing must not stop at number_of_children.
  tables->child[7].yearly_shortage[51] = -5;
  clear_for_next_copy(*tables);
  // The year and the number of children belong to the whole run and survive, while the children's
  // own values return to zero.
  EXPECT_EQ(tables->current_year, 2026);
  EXPECT_EQ(tables->number_of_children, 3);
  EXPECT_EQ(tables->child[2].school_years, 0);
  EXPECT_EQ(tables->family_plan_span(), 0);
  EXPECT_EQ(tables->child[7].yearly_shortage[51], 0);
}

}  // namespace
}  // namespace zor
