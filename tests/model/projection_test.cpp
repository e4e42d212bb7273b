/*
 * Checks how the projection turns a plan into one child's year tables: costs, deposits, calendar
 * years, growth rates and the family plan span. Most tests change one input of the same example
 * child, load the family through encoder, projection and report preparation, and read the
 * resulting table entries. Tables are indexed by plan year, with plan year 1 the current year and
 * entry 0 outside the plan. The last test sets table fields directly and calls the two adjustments
 * of the report pass alone.
 */
#include "model/projection.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "family.h"

namespace zor {
namespace {

using zortest::example_child;
using zortest::family_of;
using zortest::kYear;
using zortest::load_family;

class Projection : public ::testing::Test {
 protected:
  // Returns a reference into the fixture's tables, so a later load or clear changes what it shows.
  // Loading does not clear the tables first; tests that load repeatedly call clear_for_next_copy
  // in between.
  ChildPlan& load(const Plan& plan, char fall_spring, int c = 1) {
    load_family(*tables_, plan, fall_spring);
    return tables_->child[c];
  }
  ChildPlanTables& tables() { return *tables_; }

 private:
  std::unique_ptr<ChildPlanTables> tables_ = std::make_unique<ChildPlanTables>();
};

// Both ends are included, hence the + 1: entries(t, 1, 5) gives five values.
std::vector<float> entries(const YearTable& table, int from, int to) {
  return std::vector<float>(table.begin() + from, table.begin() + to + 1);
}

// A size mismatch leaves only this helper, before the loop could index past the shorter list; the
// calling test goes on. The expected doubles are narrowed to float for the comparison, which
// allows a few units of rounding.
void expect_floats(const std::vector<float>& got, const std::vector<double>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t n = 0; n < got.size(); ++n) EXPECT_FLOAT_EQ(got[n], want[n]) << "entry " << n;
}

// The school years cost 100, 105, 110.25 and 115.7625, and each is paid half in its own plan year
// and half in the next. Plan year 1 therefore holds 50, plan year 2 holds 50 + 52.5 = 102.5, and
// plan year 5 the last half, 57.88125. The total, 431.0125, is the sum of the four whole costs.
TEST_F(Projection, StartThisYearWithFallSpringSplitsEachSchoolYearAndAddsTheTail) {
  const ChildPlan& c = load(family_of({example_child("Ada", 0)}), 'Y');
  EXPECT_EQ(c.first_school_year, 1);
  EXPECT_EQ(c.already_in_school, 0);
  EXPECT_EQ(c.years_until_school, 0);
  EXPECT_EQ(c.school_years, 4);
  expect_floats(entries(c.future_costs, 0, 6), {0, 50, 102.5, 107.625, 113.00625, 57.88125, 0});
  EXPECT_FLOAT_EQ(c.total_future_costs, 431.0125f);
  EXPECT_EQ(c.total_cost_at_present, 400.0f);
  expect_floats(entries(c.cost_at_present, 0, 5), {0, 100, 100, 100, 100, 0});
  expect_floats(entries(c.total_deposits, 1, 5), {30, 30, 30, 30, 0});
  EXPECT_EQ(c.total_gifts_grants, 40.0f);
  EXPECT_EQ(c.total_student_earnings, 80.0f);
  EXPECT_EQ(c.report_flag, 'Y');
  EXPECT_EQ(c.child_name, "ADA");
  // Calendar years for plan years 1 to school years + F + 1.
  for (int j = 1; j <= 6; ++j) EXPECT_EQ(c.calendar_year[j], kYear + j - 1) << j;
  EXPECT_EQ(c.calendar_year[7], 0);
}

// Here the first school year is already inflated once, 100 * 1.05 = 105, while with the adjustment
// it counts at the present cost.
TEST_F(Projection, WithoutFallSpringEachYearIsInflatedWholeAndThereIsNoTail) {
  const ChildPlan& c = load(family_of({example_child("Ada", 0)}), 'N');
  expect_floats(entries(c.future_costs, 1, 5), {105, 110.25, 115.7625, 121.550625, 0});
  EXPECT_FLOAT_EQ(c.total_future_costs, 452.563125f);
}

// Plan year 1 costs the whole 100, not the 50 of a child who starts this year; from plan year 2
// the figure is again 50 + 52.5.
TEST_F(Projection, AlreadyInSchoolPaysThePresentCostInTheCurrentYear) {
  const ChildPlan& c = load(family_of({example_child("Ada", -2)}), 'Y');
  EXPECT_EQ(c.first_school_year, 1);
  EXPECT_EQ(c.already_in_school, 1);
  EXPECT_EQ(c.years_until_school, 0);
  EXPECT_FLOAT_EQ(c.future_costs[1], 100);
  EXPECT_FLOAT_EQ(c.future_costs[2], 102.5);
}

// A start in two years is plan year 3, and the stored school years include those 3 years. Deposits
// are read up to 7 + 3 = plan year 10, so the eleventh and twelfth are dropped. The calendar years
// count only the 4 years of the cost group: 4 + 3 + 1 = 8.
TEST_F(Projection, LaterStartCountsTheYearsUntilSchoolAndReadsDepositsFurther) {
  PlanChild child = example_child("Ada", 2);
  for (int j = 1; j <= 12; ++j) child.annual_deposits.push_back(j);
  const ChildPlan& c = load(family_of({child}), 'Y');
  EXPECT_EQ(c.first_school_year, 3);
  EXPECT_EQ(c.already_in_school, 0);
  EXPECT_EQ(c.years_until_school, 3);
  EXPECT_EQ(c.school_years, 7);  // 4 school years + 3 years until school
  expect_floats(entries(c.cost_at_present, 1, 7), {0, 0, 100, 100, 100, 100, 0});
  EXPECT_GT(c.future_costs[7], 0);  // the half-year tail
  EXPECT_EQ(c.future_costs[8], 0);
  for (int j = 1; j <= 8; ++j) EXPECT_EQ(c.calendar_year[j], kYear + j - 1) << j;
  EXPECT_EQ(c.calendar_year[9], 0);
  expect_floats(entries(c.annual_deposit, 1, 12), {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0, 0});
}

// A later child extends the span by the distance between its first school year and that of the
// child before it.
TEST_F(Projection, FamilyPlanSpanFollowsLaterStarts) {
  load_family(tables(), family_of({example_child("Ada", 0), example_child("Bo", 2)}), 'Y');
  // 4 after the first child, then 4 - 1 + 3.
  EXPECT_EQ(tables().family_plan_span(), 6);

  // Separate tables keep the first family's span out of these two cases. project_family stops
  // before the report preparation, so the span read here comes from the projection alone.
  auto single = std::make_unique<ChildPlanTables>();
  zortest::project_family(*single, encode_plan(family_of({example_child("Ada", 0)})), 'Y');
  EXPECT_EQ(single->family_plan_span(), 4);
  auto later = std::make_unique<ChildPlanTables>();
  zortest::project_family(*later, encode_plan(family_of({example_child("Bo", 2)})), 'Y');
  EXPECT_EQ(later->family_plan_span(), 7);  // 4 - 0 + 3
}

// A moved deposit leaves the annual deposits and appears both as a gift and as a deposit to the
// student account. With 500 moved, the gifts total 500 + 4 * 10 = 540; with "N" they stay at 40.
TEST_F(Projection, DepositsToTheStudentAccountMoveToTheGiftsGrants) {
  // Any choice but "N" moves them.
  for (char choice : {'Y', 'X'}) {
    PlanChild child = example_child("Ada", 2);
    child.annual_deposits = {500};
    child.deposits_to_student = choice;
    const ChildPlan& c = load(family_of({child}), 'Y');
    EXPECT_EQ(c.gifts_grants[1], 500) << choice;
    EXPECT_EQ(c.total_deposits[1], 500) << choice;
    EXPECT_EQ(c.deposit_to_student_account[1], 500) << choice;
    EXPECT_EQ(c.annual_deposit[1], 0) << choice;
    EXPECT_EQ(c.gifts_grants[3], 10) << choice;
    EXPECT_EQ(c.total_gifts_grants, 540) << choice;  // the deposit and four school years
    // The checks on c have to come before this, since c refers into the tables being cleared. The
    // load of the next choice, or of the "N" child below, then starts from empty figures.
    clear_for_next_copy(tables());
  }
  PlanChild kept = example_child("Ada", 2);
  kept.annual_deposits = {500};
  kept.deposits_to_student = 'N';
  const ChildPlan& c = load(family_of({kept}), 'Y');
  EXPECT_EQ(c.annual_deposit[1], 500);
  EXPECT_EQ(c.gifts_grants[1], 0);
  EXPECT_EQ(c.deposit_to_student_account[1], 0);
  EXPECT_EQ(c.total_gifts_grants, 40);
}

// The yield is 200 * 4.5 % = 9 a year, in school or not. In the school years 3 to 6 gifts of 10
// and earnings of 20 join it, giving 39.
TEST_F(Projection, TrustYieldReachesTheStudentAccountEveryPlanYearUpTo50) {
  PlanChild child = example_child("Ada", 2);
  child.trust_assets = 200;
  child.trust_yield = 4.5;
  const ChildPlan& c = load(family_of({child}), 'Y');
  for (int j = 1; j <= 50; ++j) {
    EXPECT_EQ(c.student_account_deposits[j], (j >= 3 && j <= 6) ? 39 : 9) << j;
  }
  EXPECT_EQ(c.student_account_deposits[51], 0);
}

TEST_F(Projection, ParentalRateZeroIsTheStudentRate) {
  const struct { double parental, student, want; } cases[] = {{0, 6.5, 6.5}, {7.25, 6.5, 7.25}, {0, 0, 0}};
  for (const auto& rates : cases) {
    PlanChild child = example_child("Ada", 0);
    child.parental_growth_rate = rates.parental;
    child.student_growth_rate = rates.student;
    const ChildPlan& c = load(family_of({child}), 'Y');
    EXPECT_EQ(c.parental_growth_rate, static_cast<float>(rates.want)) << rates.parental;
    EXPECT_EQ(c.student_growth_rate, static_cast<float>(rates.student));
    clear_for_next_copy(tables());
  }
}

// One child per choice, all in one family; only 'Y' is rewritten, and a blank stays blank.
// Children count from 1 and the arrays from 0, hence c - 1.
TEST_F(Projection, ReportPreparationTakesRolloverYAsB) {
  const char given[] = {'Y', 'B', 'P', 'N', ' '};
  const char settled[] = {'B', 'B', 'P', 'N', ' '};
  Plan plan;
  for (char choice : given) {
    plan.children.push_back(example_child("Ada", 0));
    plan.children.back().rollover_choice = choice;
  }
  load_family(tables(), plan, 'Y');
  for (int c = 1; c <= 5; ++c) EXPECT_EQ(tables().child[c].rollover_choice, settled[c - 1]) << c;
}

// The group of -3 years is kept as given but skipped in the count: 4 + 2 = 6 school years, not 3.
// The third group's costs follow directly after the first group's.
TEST_F(Projection, NegativeGroupYearsContributeNoSchoolYear) {
  PlanChild child = example_child("Ada", 0);
  child.cost_groups[1] = {300, 0, 0, -3};
  child.cost_groups[2] = {200, 0, 0, 2};
  const ChildPlan& c = load(family_of({child}), 'Y');
  EXPECT_EQ(c.years_in_cost_group[2], -3);
  EXPECT_EQ(c.school_years, 6);
  expect_floats(entries(c.cost_at_present, 1, 7), {100, 100, 100, 100, 200, 200, 0});
  EXPECT_GT(c.future_costs[7], 0);  // the tail after the sixth school year
  EXPECT_EQ(tables().family_plan_span(), 6);
}

// Without a school year there is no half-year tail either, although the Fall/Spring adjustment is
// on.
TEST_F(Projection, NoCostGroupsGiveNoSchoolYears) {
  PlanChild child = example_child("Ada", 0);
  child.cost_groups[0] = {};
  const ChildPlan& c = load(family_of({child}), 'Y');
  EXPECT_EQ(c.school_years, 0);
  EXPECT_EQ(c.total_future_costs, 0);
  expect_floats(entries(c.future_costs, 0, 2), {0, 0, 0});
}

// The plan itself fits, because its calendar years end at 26 + 20 + 1 = 47; only the reading of
// deposits would pass the end of the tables. Storing has to stop at 51 without refusing the plan.
TEST_F(Projection, DepositsBeyondPlanYear51AreNotStored) {
  // F = 26 and 20 school years: the deposits would be read up to plan year
  // 20 + 26 + 26 = 72.
  PlanChild child = example_child("Ada", 25);
  child.cost_groups[0].years = 20;
  child.annual_deposits.assign(51, 7);
  child.deposits_to_student = 'Y';
  const ChildPlan& c = load(family_of({child}), 'Y');
  EXPECT_EQ(c.first_school_year, 26);
  // 20 years of the cost group plus 26 years until school.
  EXPECT_EQ(c.school_years, 46);
  EXPECT_EQ(c.deposit_to_student_account[51], 7);
  EXPECT_EQ(c.gifts_grants[51], 7);
  // All 51 deposits of 7 count as gifts, plus 10 in each of the 20 school years: 557.
  EXPECT_EQ(c.total_gifts_grants, 51 * 7 + 20 * 10);
}

// Without Fall/Spring the first school year moves one year earlier, but not below plan year 1;
// with it the year stays. The second adjustment leaves only the years in school, 7 - 3 = 4.
TEST_F(Projection, ReportPassAdjustments) {
  const struct { int first; char fall_spring; int want; } firsts[] = {
      {4, 'N', 3}, {2, 'N', 1}, {1, 'N', 1}, {4, 'Y', 4}, {1, 'Y', 1}};
  for (const auto& a : firsts) {
    tables().child[2].first_school_year = static_cast<std::int16_t>(a.first);
    adjust_first_school_year(tables(), 2, a.fall_spring);
    EXPECT_EQ(tables().child[2].first_school_year, a.want) << a.first << a.fall_spring;
  }
  tables().child[2].school_years = 7;
  tables().child[2].years_until_school = 3;
  take_off_years_until_school(tables(), 2);
  EXPECT_EQ(tables().child[2].school_years, 4);
}

}  // namespace
}  // namespace zor
