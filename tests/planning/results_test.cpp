#include "planning/results.h"

#include <gtest/gtest.h>

#include <string>

#include "base/run_error.h"
#include "input/plan.h"
#include "support/golden_run.h"
#include "support/hand_counted_family.h"

namespace zor::planning {
namespace {

constexpr int kYear = 2025;

using zortest::hand_counted_family;

TEST(Results, TheModelsFiguresYearByYearAndPerChild) {
  const Results results = results_of(hand_counted_family(), kYear);
  EXPECT_EQ(results.current_year, 2025);
  EXPECT_EQ(results.fall_spring, 'N');
  ASSERT_EQ(results.children.size(), 2u);
  const ChildResult& ada = results.child(1);
  const ChildResult& ben = results.child(2);

  ASSERT_EQ(ada.years.size(), 2u);
  EXPECT_EQ(ada.years[0].calendar_year, 2025);
  EXPECT_EQ(ada.years[0].annual_deposit, 1500);
  EXPECT_EQ(ada.years[0].withdrawal, 1000);
  EXPECT_EQ(ada.years[0].fund_ending_balance, 500);
  EXPECT_EQ(ada.years[1].parental_start_balance, 500);
  EXPECT_EQ(ada.years[1].fund_ending_balance, 500);
  EXPECT_EQ(ada.final_parental_balance, 500);
  EXPECT_EQ(ada.planned_parental_contributions, 2500);
  EXPECT_EQ(ada.total_shortage, 0);
  EXPECT_EQ(ada.combined_balance, 500);
  ASSERT_EQ(ada.transfers.size(), 1u);
  EXPECT_TRUE(ada.transfers[0].parental);
  EXPECT_EQ(ada.transfers[0].plan_year, 2);
  EXPECT_EQ(ada.transfers[0].calendar_year, 2026);
  EXPECT_EQ(ada.transfers[0].to_child, 2);
  EXPECT_EQ(ada.transfers[0].amount, 500);
  EXPECT_EQ(ada.transfers[0].remaining_fund_ending_balance, 0);
  // All of it went on to Ben: nothing stays with Ada.
  EXPECT_EQ(ada.left_over(), 0);
  // No shortage: the narrative offers nothing (the model still holds -0.5).
  EXPECT_FALSE(ada.alternatives.has_value());

  ASSERT_EQ(ben.years.size(), 2u);
  EXPECT_EQ(ben.years[0].yearly_shortage, -700);
  EXPECT_EQ(ben.years[1].annual_deposit, 500);  // the rollover, in the year Ada ends
  EXPECT_EQ(ben.years[1].yearly_shortage, -200);
  EXPECT_EQ(ben.total_shortage, -900);
  EXPECT_EQ(ben.combined_balance, -900);
  EXPECT_EQ(ben.total_cost_at_present, 1400);
  EXPECT_EQ(ben.parental_rollover_received, 500);
  EXPECT_EQ(ben.rollover_received, 500);
  EXPECT_EQ(ben.contributions_shown, 500);
  EXPECT_TRUE(ben.transfers.empty());
  EXPECT_EQ(ben.worst_year()->plan_year, 1);
  // At 0 % the factor rate is 100 %: two deposits, annuity factor 1.5.
  ASSERT_TRUE(ben.alternatives.has_value());
  EXPECT_EQ(ben.alternatives->single_sum_deposit, -900);
  EXPECT_EQ(ben.alternatives->number_of_annual_deposits, 2);
  EXPECT_EQ(ben.alternatives->first_deposit_year, 2025);
  EXPECT_EQ(ben.alternatives->last_deposit_year, 2026);
  EXPECT_EQ(ben.alternatives->parental_rate_annual_deposit, -600.5);

  // The cash flow summary: each figure is the scheduled deposit (Ben's
  // received rollover is out again) and the magnitude of a negative
  // ending balance.
  const CashFlowResult& summary = results.cash_flow;
  EXPECT_EQ(summary.children, (std::vector<int>{1, 2}));
  ASSERT_EQ(summary.rows.size(), 2u);
  EXPECT_EQ(summary.rows[0].calendar_year, 2025);
  EXPECT_EQ(summary.rows[0].figures, (std::vector<double>{1500, 700}));
  EXPECT_EQ(summary.rows[0].row_total, 2200);
  EXPECT_EQ(summary.rows[1].figures, (std::vector<double>{1000, 200}));
  EXPECT_EQ(summary.child_totals, (std::vector<double>{2500, 900}));
  EXPECT_EQ(summary.cash_flow_grand_total, 3400);
  EXPECT_EQ(summary.child_costs, (std::vector<double>{2000, 1400}));
  EXPECT_EQ(summary.future_costs_grand_total, 3400);
  EXPECT_EQ(ben.cash_flow_figures, (std::vector<double>{700, 200}));
  EXPECT_EQ(ben.cash_flow_total, 900);
}

TEST(Results, CostsWithTheFallSpringAdjustment) {
  // Inflation 5 %, one group of 4 years at 100, school from this year: the
  // half-year tail falls in plan year 5.
  Plan plan;
  PlanChild child;
  child.name = "CY";
  child.school_start_year = "2025";
  child.inflation_rate = 5;
  child.cost_groups[0] = {100, 10, 20, 4};
  plan.children = {child};
  const Results results = results_of(plan, kYear);
  const auto& years = results.child(1).years;
  const float expected[] = {50, 102.5f, 107.625f, 113.00625f, 57.88125f};
  ASSERT_EQ(years.size(), 5u);
  for (std::size_t y = 0; y < 5; ++y) EXPECT_EQ(years[y].future_costs, expected[y]) << "plan year " << y + 1;
  EXPECT_EQ(results.child(1).total_future_costs, 431.0125f);
  EXPECT_EQ(results.child(1).total_cost_at_present, 400);
  EXPECT_EQ(results.child(1).inflation_rate, 5);
}

TEST(Results, YearsBeforeSchoolAreTheCostProjectionsRows) {
  // The golden case of the years before school: its rows show the
  // pre-school gifts/grants, which the TOTAL row counts and no account
  // receives.
  const zortest::GoldenCase golden = zortest::load_golden_case("pre_school_years");
  const Results results = results_of(golden.plan, golden.date.year);
  const ChildResult& wren = results.child(1);
  EXPECT_EQ(wren.school_start_plan_year, 4);
  EXPECT_EQ(wren.first_school_year, 3);  // lowered by Fall/Spring "N"
  ASSERT_EQ(wren.years.size(), 4u);
  for (int y : {0, 1}) {
    EXPECT_TRUE(wren.years[y].before_school);
    EXPECT_EQ(wren.years[y].gifts_grants, 100);
    EXPECT_EQ(wren.years[y].total_deposits, 100);
    EXPECT_EQ(wren.years[y].student_account_deposits, 0);
  }
  EXPECT_FALSE(wren.years[2].before_school);
  EXPECT_EQ(wren.years[2].gifts_grants, 0);
  EXPECT_EQ(wren.years[3].gifts_grants, 100);
  EXPECT_EQ(wren.years[3].total_deposits, 150);
  EXPECT_EQ(wren.total_gifts_grants, 200);
  EXPECT_EQ(wren.total_row_gifts_grants, 400);
  EXPECT_EQ(wren.total_row_deposits, 500);
  EXPECT_EQ(wren.narrative_gifts_grants, 400);
}

TEST(Results, ARefusalOfTheModelNamesTheChild) {
  Plan plan;
  PlanChild child;
  child.name = "LONG";
  child.school_start_year = "2060";
  child.cost_groups[0] = {100, 0, 0, 30};
  plan.children = {child};
  try {
    results_of(plan, kYear);
    FAIL() << "the plan runs beyond plan year 51";
  } catch (const RunError& e) {
    EXPECT_NE(std::string(e.what()).find("Child 1 (LONG)"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace zor::planning
