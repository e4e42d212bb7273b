/*
 * Checks the deposits that would cover a child's shortages, as one sum or as equal yearly amounts,
 * at the parental and at the student rate. The fixture's run fills child 1, feeds the plan years
 * one by one to accumulate_alternatives, then calls alternatives_final_step, which turns the sums
 * into yearly deposits. Shortages and results are negative.
 */
#include "model/alternatives.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <utility>

#include "model/child_plan_tables.h"

namespace zor {
namespace {

class Alternatives : public ::testing::Test {
 protected:
  // Child 1 in school from plan year `first` for `school_years` years (the
  // values as the report-pass adjustments leave them), with these yearly
  // shortages, accumulated over plan years 1 to `last`.
  ChildPlan& run(int first, int school_years, float parental_rate, float student_rate,
                 std::initializer_list<std::pair<int, float>> shortages, int last) {
    ChildPlan& c = tables_->child[1];
    c.first_school_year = static_cast<std::int16_t>(first);
    c.school_years = static_cast<std::int16_t>(school_years);
    c.parental_growth_rate = parental_rate;
    c.student_growth_rate = student_rate;
    // Years not listed keep their value: zero in new tables, or whatever an earlier run in the
    // same test left.
    for (const auto& [year, amount] : shortages) c.yearly_shortage[year] = amount;
    for (int y = 1; y <= last; ++y) accumulate_alternatives(*tables_, 1, static_cast<std::int16_t>(y));
    // Must follow the last year, as it divides the completed sums by the annuity factor.
    alternatives_final_step(*tables_, 1);
    return c;
  }
  const AlternativesState& state() const { return tables_->alternatives; }

 private:
  std::unique_ptr<ChildPlanTables> tables_ = std::make_unique<ChildPlanTables>();
};

TEST_F(Alternatives, ShortageInPlanYear3At5Percent) {
  const ChildPlan& c = run(1, 5, 5, 5, {{3, -500}}, 6);
  // Year 3 is discounted by two years: -500 / 1.05^2.
  EXPECT_NEAR(c.discounted_shortage[3], -453.51, 0.005);
  EXPECT_NEAR(c.single_sum_deposit, -453.51, 0.005);
  EXPECT_EQ(c.discounted_shortage[2], 0);
  EXPECT_EQ(state().deposit_span, 4);  // five deposits
  EXPECT_NEAR(state().annuity_factor, 4.54595, 0.000005);
  // -453.51 / 4.54595 = -99.76, and a further half is taken off, giving -100.26.
  EXPECT_NEAR(c.parental_rate_annual_deposit, -100.26, 0.005);
  EXPECT_NEAR(c.student_rate_annual_deposit, -100.26, 0.005);
}

TEST_F(Alternatives, StudentRateDiscountsSeparately) {
  const ChildPlan& c = run(1, 5, 5, 10, {{3, -500}}, 6);
  EXPECT_NEAR(c.single_sum_deposit, -453.51, 0.005);
  EXPECT_NEAR(c.student_rate_single_sum, -413.22, 0.005);  // -500 / 1.1^2
  // Annuity factor at 10 %: 1 + (1 - 1.1^-4) / 0.1 = 4.16987.
  EXPECT_NEAR(c.student_rate_annual_deposit, -413.2231 / 4.169865 - 0.5, 0.005);
  // The state holds the student rate's values after the final step.
  EXPECT_FLOAT_EQ(state().factor_rate, 0.1f);
}

TEST_F(Alternatives, ShortageInPlanYear1IsNotDiscounted) {
  const ChildPlan& c = run(1, 3, 8, 3, {{1, -250}}, 4);
  // The exponent is the plan year less one, here 0, so the amount stays exact.
  EXPECT_EQ(c.discounted_shortage[1], -250);
  EXPECT_EQ(c.single_sum_deposit, -250);
  EXPECT_EQ(c.student_rate_single_sum, -250);
}

TEST_F(Alternatives, ZeroRatesTakeTheFactorRateAs100Percent) {
  const ChildPlan& c = run(1, 4, 0, 0, {{2, -100}, {4, -300}}, 5);
  EXPECT_EQ(c.single_sum_deposit, -400);
  EXPECT_EQ(c.student_rate_single_sum, -400);
  EXPECT_EQ(state().factor_rate, 1);
  EXPECT_EQ(state().deposit_span, 3);
  // The factor divides by the rate, so a zero rate is replaced by 1 there: 1 + (1 - 2^-3) / 1 =
  // 1.875. Discounting still uses zero, which leaves the sum at -400.
  EXPECT_EQ(state().annuity_factor, 1.875f);
  EXPECT_FLOAT_EQ(c.parental_rate_annual_deposit, -400 / 1.875 - 0.5);
}

TEST_F(Alternatives, DepositSpanIsAtLeast1) {
  // In school from plan year 1 for one year: 1 + 1 - 2 = 0 becomes 1.
  run(1, 1, 5, 5, {}, 2);
  EXPECT_EQ(state().deposit_span, 1);
  EXPECT_NEAR(state().annuity_factor, 1 + (1 - 1 / 1.05) / 0.05, 0.000005);
  // A later start counts its pre-school years: 3 + 2 - 2.
  run(3, 2, 5, 5, {}, 5);
  EXPECT_EQ(state().deposit_span, 3);
}

TEST_F(Alternatives, NoShortageLeavesMinusOneHalf) {
  const ChildPlan& c = run(1, 4, 6.5, 4, {}, 5);
  EXPECT_EQ(c.single_sum_deposit, 0);
  EXPECT_EQ(c.student_rate_single_sum, 0);
  // The half is subtracted after the division, so it remains even when the sum is zero.
  EXPECT_EQ(c.parental_rate_annual_deposit, -0.5f);
  EXPECT_EQ(c.student_rate_annual_deposit, -0.5f);
}

}  // namespace
}  // namespace zor
