#include "model/child_plan_tables.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <utility>

#include "family.h"
#include "model/alternatives.h"
#include "model/projection.h"
#include "model/recording_listener.h"
#include "model/simulation.h"

namespace zor {
namespace {

// Every entry in which two copies of the tables differ, by name.
std::string differences(const ChildPlanTables& a, const ChildPlanTables& b) {
  std::ostringstream out;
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
  };
  for (int c = 0; c < kChildSlots; ++c) {
    const ChildPlan& x = a.child[c];
    const ChildPlan& y = b.child[c];
    for (const auto& [name, table] : year_tables) {
      for (int j = 0; j < kPlanYearSlots; ++j) {
        if ((x.*table)[j] != (y.*table)[j]) {
          out << name << " (" << c << ", " << j << "): " << (x.*table)[j] << " vs " << (y.*table)[j] << "\n";
        }
      }
    }
    if (x.calendar_year != y.calendar_year) out << "calendar year of child " << c << "\n";
    if (x.years_in_cost_group != y.years_in_cost_group) out << "years in cost group of child " << c << "\n";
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
#undef ZOR_COMPARE
  }
  if (!(a.simulation == b.simulation)) out << "simulation working values\n";
  if (!(a.alternatives == b.alternatives)) out << "alternatives working values\n";
  if (a.rollover_amount != b.rollover_amount) out << "rollover amount\n";
  if (a.number_of_children != b.number_of_children) out << "number of children\n";
  if (a.current_year != b.current_year) out << "current year\n";
  return out.str();
}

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

// What a report pass does to the tables: the adjustments, the simulation,
// the rollover and the alternatives of each child, and the changes the
// printed Parts make (the pre-school gifts, the rollover amount, the cash
// flow figures and the shortened names).
void report_pass(ChildPlanTables& tables, char fall_spring, RecordingListener& recorder) {
  for (int c = 1; c <= tables.number_of_children; ++c) {
    ChildPlan& child = tables.child[c];
    adjust_first_school_year(tables, c, fall_spring);
    for (int y = 1; y < child.first_school_year; ++y) {
      child.total_gifts_grants = store_single(static_cast<double>(child.total_gifts_grants) + child.pre_school_gifts);
    }
    take_off_years_until_school(tables, c);
    simulate_child(tables, c, fall_spring, recorder);
    rollover(tables, c, recorder);
    alternatives_final_step(tables, c);
    tables.rollover_amount =
        store_single(static_cast<double>(tables.simulation.parental_balance) + tables.simulation.student_balance);
  }
  for (int c = 1; c <= tables.number_of_children; ++c) {
    ChildPlan& child = tables.child[c];
    for (int r = 1; r <= tables.family_plan_span() + 1; ++r) {
      child.annual_deposit[r] = store_single(static_cast<double>(child.annual_deposit[r]) + 1);
      child.child_cash_flow_total = store_single(static_cast<double>(child.child_cash_flow_total) + 1);
    }
    if (child.child_name.size() > 7) child.child_name.resize(7);
  }
}

TEST(ChildPlanTables, ClearingAndLoadingAgainGivesTheFirstCopysTables) {
  const PlanFiles files = encode_plan(three_children());
  for (char fall_spring : {'Y', 'N'}) {
    auto tables = std::make_unique<ChildPlanTables>();
    zortest::load_family(*tables, files, fall_spring);
    const auto first_copy = std::make_unique<ChildPlanTables>(*tables);
    RecordingListener first_pass;
    report_pass(*tables, fall_spring, first_pass);
    ASSERT_FALSE(first_pass.transfers().empty());  // the copy coupled its children
    ASSERT_LT(tables->child[1].negative_balance_total, 0);
    ASSERT_NE(differences(*tables, *first_copy), "");

    clear_for_next_copy(*tables);
    zortest::load_family(*tables, files, fall_spring);
    EXPECT_EQ(differences(*tables, *first_copy), "") << fall_spring;
    EXPECT_TRUE(*tables == *first_copy);

    // The second copy's report pass runs as the first did.
    RecordingListener second_pass;
    report_pass(*tables, fall_spring, second_pass);
    EXPECT_EQ(second_pass.events(), first_pass.events()) << fall_spring;
  }
}

TEST(ChildPlanTables, ClearingKeepsTheRunValues) {
  auto tables = std::make_unique<ChildPlanTables>();
  tables->current_year = 2026;
  tables->number_of_children = 3;
  tables->child[2].school_years = 9;
  tables->family_plan_span() = 12;
  tables->rollover_amount = 40;
  tables->child[7].yearly_shortage[51] = -5;
  clear_for_next_copy(*tables);
  EXPECT_EQ(tables->current_year, 2026);
  EXPECT_EQ(tables->number_of_children, 3);
  EXPECT_EQ(tables->child[2].school_years, 0);
  EXPECT_EQ(tables->family_plan_span(), 0);
  EXPECT_EQ(tables->rollover_amount, 0);
  EXPECT_EQ(tables->child[7].yearly_shortage[51], 0);
}

}  // namespace
}  // namespace zor
