// The monthly figure of a closing deposit is a twelfth of the yearly one,
// rounded up. The model counts a year's deposit as one sum that earns
// nothing in its own year, so the same twelfth saved at the end of each
// month of the years before school, growing month by month at the account's
// rate, holds at least what the model's parental account holds when school
// starts. These cases check that against a month-by-month sum.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "planning/family_summary.h"
#include "planning/results.h"
#include "two_children.h"

namespace zor::planning {
namespace {

constexpr int kYear = 2026;

// What a twelfth of `yearly` saved at each month's end from January of
// `from` through December of `to` holds on 31 December of `to`, the
// account growing by `rate_percent` a year compounded monthly.
double month_by_month(double monthly, double rate_percent, int from, int to) {
  const double month_growth = std::pow(1 + rate_percent / 100, 1.0 / 12);
  double balance = 0;
  for (int year = from; year <= to; ++year) {
    for (int month = 1; month <= 12; ++month) balance = balance * month_growth + monthly;
  }
  return balance;
}

TEST(MonthlyBudget, ATwelfthSavedAtEachMonthsEndHoldsAtLeastTheModelsAccountAtSchool) {
  struct Case {
    std::string name;
    double growth;  // both accounts, percent
  };
  for (const Case& c : {Case{"no growth", 0}, Case{"3 %", 3}, Case{"6 %", 6}, Case{"12 %", 12}}) {
    SCOPED_TRACE(c.name);
    Plan plan = zortest::two_children();
    plan.children.erase(plan.children.begin());  // Oskar alone: no deposits of his own
    plan.children[0].parental_growth_rate = c.growth;
    plan.children[0].student_growth_rate = c.growth;
    plan.children[0].student_starting_balance = 0;
    const FamilySummary summary = summarize(plan, zortest::kPlanningDate);
    const ClosingDeposit& level = summary.children.at(0).figures.level;
    ASSERT_TRUE(level.yearly.has_value());
    ASSERT_EQ(level.window.to_year, 2039);  // the year before his first school year
    // The budget's figure: the twelfth, rounded up to a whole unit.
    const double monthly = std::ceil(*level.monthly() - 1e-9);

    const Results results = results_of(with_level_deposit(plan, 1, level.window, *level.yearly, kYear), kYear);
    const ChildResult& oskar = results.child(1);
    const YearResult* first_school_year = nullptr;
    for (const YearResult& y : oskar.years) {
      if (y.calendar_year == 2040) first_school_year = &y;
    }
    ASSERT_NE(first_school_year, nullptr);
    const double model = first_school_year->parental_start_balance;
    const double saved = month_by_month(monthly, c.growth, level.window.from_year, level.window.to_year);
    EXPECT_GE(saved, model * (1 - 1e-6));
    // Not by far more: the rounding up and a year's growth within the year
    // at most (half a year's growth on average).
    EXPECT_LE(saved, (model + 12 * level.window.deposits()) * (1 + c.growth / 100 / 2 + 1e-6));
  }
}

}  // namespace
}  // namespace zor::planning
