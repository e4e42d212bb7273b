#include "planning/deposit_solver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "planning/results.h"
#include "support/random_values.h"
#include "two_children.h"

namespace zor::planning {
namespace {

constexpr int kYear = 2026;

double worst_balance(const Plan& plan, int c) {
  const Results results = results_of(plan, kYear);
  const YearResult* worst = results.child(c).worst_year();
  return worst ? worst->fund_ending_balance : 0.0;
}

// What one unit deposited every year of the window, up to `plan_year`,
// grows to by then at the higher of the child's two rates: no unit of the
// deposits can grow to more.
double one_unit_a_year(const ChildResult& child, const DepositWindow& window, int plan_year) {
  const double rate = std::max({child.parental_growth_rate, child.student_growth_rate, 0.0}) / 100;
  double grown = 0;
  for (int y = window.from_year - kYear + 1; y <= std::min(window.to_year - kYear + 1, plan_year); ++y) {
    grown += std::pow(1 + rate, plan_year - y);
  }
  return grown;
}

// Writes the solved deposits into the plan and runs the model again: no
// year below -1 (none below 0, in fact), a shortage with the next smaller
// deposit the record files hold (one unit less a year, or above 99,999 a
// year the round amount one step below), and in the worst year less left
// over than that difference a year grows to.
void expect_verified(const Plan& plan, const SolvedDeposit& solved) {
  SCOPED_TRACE("child " + std::to_string(solved.child));
  ASSERT_TRUE(solved.yearly.has_value());
  const double n = *solved.yearly;
  EXPECT_EQ(n, std::floor(n)) << "a whole number of units";
  const Plan with = with_level_deposit(plan, solved.child, solved.window, n, kYear);
  const Results results = results_of(with, kYear);
  const ChildResult& child = results.child(solved.child);
  const YearResult* worst = child.worst_year();
  ASSERT_NE(worst, nullptr);
  EXPECT_GE(worst->fund_ending_balance, -1);
  EXPECT_GE(worst->fund_ending_balance, 0);
  EXPECT_EQ(worst->fund_ending_balance, solved.worst_year.fund_ending_balance);
  EXPECT_EQ(child.total_shortage, 0);
  if (n > 0) {
    const double less = solved.one_less;
    if (solved.step == 1) {
      EXPECT_EQ(less, n - 1) << "one unit less a year";
    } else {
      // A round amount: every year's deposit of the window in the files'
      // steps, and none of those steps between the two.
      EXPECT_GE(less, n - solved.step);
      EXPECT_LT(less, n);
    }
    const Plan one_less = with_level_deposit(plan, solved.child, solved.window, less, kYear);
    EXPECT_LT(worst_balance(one_less, solved.child), 0) << "the next smaller deposit leaves a shortage";
    EXPECT_LT(worst->fund_ending_balance, (n - less) * one_unit_a_year(child, solved.window, worst->plan_year));
    ASSERT_TRUE(solved.unrounded.has_value());
    EXPECT_GT(*solved.unrounded, less);
    EXPECT_LE(*solved.unrounded, n);
    ASSERT_TRUE(solved.worst_year_one_less.has_value());
    EXPECT_LT(solved.worst_year_one_less->fund_ending_balance, 0);
  }
}

TEST(DepositSolver, OneChildUntilTheYearBeforeSchool) {
  const Plan plan = zortest::one_child();
  const SolvedDeposit solved = solve_deposit(plan, kYear, 1);
  EXPECT_EQ(solved.window, (DepositWindow{2026, 2034}));
  EXPECT_FALSE(solved.to_student_account);
  EXPECT_GT(solved.unpaid_before, 0);
  expect_verified(plan, solved);
  EXPECT_EQ(*solved.monthly(), *solved.yearly / 12);
}

TEST(DepositSolver, OneSumNowAndAnyWindowOfTheYearsBeforeTheLastCost) {
  const Plan plan = zortest::one_child();
  for (const DepositWindow window : {one_sum_now(kYear), DepositWindow{2029, 2029}, DepositWindow{2030, 2037},
                                     DepositWindow{2035, 2038}, DepositWindow{2026, 2039}}) {
    SCOPED_TRACE(std::to_string(window.from_year) + " to " + std::to_string(window.to_year));
    const SolvedDeposit solved = solve_deposit(plan, kYear, 1, window);
    EXPECT_EQ(solved.window, window);
    expect_verified(plan, solved);
  }
  // Saving later costs more a year.
  EXPECT_LT(*solve_deposit(plan, kYear, 1, DepositWindow{2026, 2034}).yearly,
            *solve_deposit(plan, kYear, 1, DepositWindow{2029, 2034}).yearly);
}

// Mira's plan also puts 60,000 into her last school year, more than its
// cost: her deposits close the shortages before it, and what is left at the
// end rolls over to Oskar (rollover "B").
Plan with_a_surplus_at_the_end(Plan plan) {
  plan.children[0].annual_deposits.resize(14, 0);
  plan.children[0].annual_deposits[13] = 60000;
  return plan;
}

TEST(DepositSolver, TwoChildrenWithRolloverAreSolvedInFileOrder) {
  const Plan plan = with_a_surplus_at_the_end(zortest::two_children("B"));
  const FamilySolution family = solve_family(plan, kYear);
  ASSERT_EQ(family.children.size(), 2u);
  EXPECT_TRUE(family.complete());
  EXPECT_EQ(family.children[0].window, (DepositWindow{2026, 2034}));
  EXPECT_EQ(family.children[1].window, (DepositWindow{2026, 2039}));
  // Mira is solved on the plan as written; Oskar on the plan with Mira's
  // deposits in it, whose surplus rolls over to him.
  expect_verified(plan, family.children[0]);
  const Plan with_mira =
      with_level_deposit(plan, 1, family.children[0].window, *family.children[0].yearly, kYear);
  expect_verified(with_mira, family.children[1]);
  // With both written in, neither child is short.
  const Results results = results_of(family.plan, kYear);
  for (const ChildResult& child : results.children) EXPECT_EQ(child.total_shortage, 0) << child.name;
  EXPECT_GT(results.child(2).rollover_received, 0);
  // Without the rollover Oskar needs more.
  const FamilySolution apart = solve_family(with_a_surplus_at_the_end(zortest::two_children("N")), kYear);
  EXPECT_EQ(*apart.children[0].yearly, *family.children[0].yearly);
  EXPECT_GT(*apart.children[1].yearly, *family.children[1].yearly);
}

TEST(DepositSolver, AChildInSchoolGetsOneSumNow) {
  const Plan plan = zortest::in_school();
  const SolvedDeposit solved = solve_deposit(plan, kYear, 1);
  EXPECT_EQ(solved.window, (DepositWindow{2026, 2026}));
  expect_verified(plan, solved);
  // So does a child starting school this year.
  Plan starting = zortest::one_child();
  starting.children[0].school_start_year = "2026";
  const SolvedDeposit now = solve_deposit(starting, kYear, 1);
  EXPECT_EQ(now.window, (DepositWindow{2026, 2026}));
  expect_verified(starting, now);
}

TEST(DepositSolver, DepositsGoWhereTheChildsDepositsGo) {
  // To the student account, whose growth rate differs: the model run with
  // the deposits there still closes the shortage.
  Plan plan = zortest::one_child();
  plan.children[0].deposits_to_student = 'Y';
  plan.children[0].student_growth_rate = 3;
  const SolvedDeposit solved = solve_deposit(plan, kYear, 1);
  EXPECT_TRUE(solved.to_student_account);
  expect_verified(plan, solved);
  const SolvedDeposit parental = solve_deposit(zortest::one_child(), kYear, 1);
  EXPECT_GT(*solved.yearly, *parental.yearly);  // 3 % grows less than 6 %
}

TEST(DepositSolver, NoShortageNeedsNothing) {
  Plan plan = zortest::one_child();
  plan.children[0].student_starting_balance = 250000;
  const SolvedDeposit solved = solve_deposit(plan, kYear, 1);
  EXPECT_EQ(solved.yearly, 0);
  EXPECT_EQ(solved.unrounded, 0);
  EXPECT_EQ(solved.unpaid_before, 0);
  EXPECT_FALSE(solved.worst_year_one_less.has_value());
  EXPECT_EQ(solved.model_runs, 1);
}

TEST(DepositSolver, AboveThePlainDigitsTheDepositIsTheSmallestRoundAmountTheFilesHold) {
  // 2 years of 90,000 from this year, nothing saved: one sum now of about
  // 180,000, which a 5-character field holds only as a round amount
  // ("181E3"): steps of 1,000.
  Plan plan = zortest::in_school();
  plan.children[0].student_starting_balance = 0;
  plan.children[0].cost_groups[0].present_cost = 90000;
  const SolvedDeposit solved = solve_deposit(plan, kYear, 1);
  ASSERT_TRUE(solved.yearly.has_value());
  EXPECT_GT(*solved.yearly, 99999);
  EXPECT_EQ(solved.step, 1000);
  EXPECT_EQ(std::fmod(*solved.yearly, 1000), 0);
  expect_verified(plan, solved);
  // The plan's own deposit of the year counts: the year's deposit (its own
  // and the solved one) is the round amount.
  plan.children[0].annual_deposits = {20500};
  const SolvedDeposit with_own = solve_deposit(plan, kYear, 1);
  ASSERT_TRUE(with_own.yearly.has_value());
  EXPECT_EQ(std::fmod(*with_own.yearly + 20500, 1000), 0);
  expect_verified(plan, with_own);
  // Above 1,000,000 a year the steps are 10,000.
  plan.children[0].cost_groups[0].present_cost = 900000;
  plan.children[0].annual_deposits.clear();
  const SolvedDeposit million = solve_deposit(plan, kYear, 1);
  ASSERT_TRUE(million.yearly.has_value());
  EXPECT_EQ(million.step, 10000);
  expect_verified(plan, million);
}

TEST(DepositSolver, MoreThanTheDepositFieldsHold) {
  // School in 2028 at 400,000 a year: two deposits of about 400,000 before
  // it; the plan's own deposits of those years, 1,200 and 0, cannot both
  // make a round amount with the same level deposit.
  Plan plan = zortest::one_child();
  plan.children[0].school_start_year = "2028";
  plan.children[0].cost_groups[0].present_cost = 400000;
  plan.children[0].annual_deposits = {1200};
  const SolvedDeposit solved = solve_deposit(plan, kYear, 1);
  EXPECT_FALSE(solved.yearly.has_value());
  EXPECT_EQ(solved.limit, SolvedDeposit::Limit::uneven_own_deposits);
  // 99,800 is the most: 101,000 in the first year, 99,800 in the second;
  // above it no level deposit makes both years round amounts.
  EXPECT_EQ(solved.fields_hold, 99800);
  EXPECT_LT(solved.worst_year.fund_ending_balance, 0);
  // Even 999E6 a year is not enough.
  plan.children[0].annual_deposits.clear();
  plan.children[0].cost_groups[0].present_cost = 9e9;
  const SolvedDeposit largest = solve_deposit(plan, kYear, 1);
  EXPECT_FALSE(largest.yearly.has_value());
  EXPECT_EQ(largest.limit, SolvedDeposit::Limit::largest);
  EXPECT_EQ(largest.fields_hold, 999e6);
}

// The default window keeps to a child's saving years, as the family
// summary's does; years given still override it.
TEST(DepositSolver, TheDefaultWindowKeepsToTheSavingYears) {
  const Plan plan = zortest::one_child();  // school 2035 to 2039
  SolveOptions options;
  options.saving = {{2029, 2031}};
  const SolvedDeposit saving = solve_deposit(plan, kYear, 1, options);
  EXPECT_EQ(saving.window.from_year, 2029);
  EXPECT_EQ(saving.window.to_year, 2031);
  EXPECT_EQ(saving.window.from_year, default_window(kYear, 2035, options.saving[0]).from_year);
  const SolvedDeposit all_years = solve_deposit(plan, kYear, 1);
  EXPECT_EQ(all_years.window.from_year, kYear);
  EXPECT_GT(*saving.yearly, *all_years.yearly);  // three years carry what nine did
  options.from_year = 2027;
  options.to_year = 2028;
  const SolvedDeposit given = solve_deposit(plan, kYear, 1, options);
  EXPECT_EQ(given.window.from_year, 2027);
  EXPECT_EQ(given.window.to_year, 2028);
  // The family's children each keep to their own.
  const FamilySolution family = solve_family(zortest::two_children(), kYear, {std::nullopt, std::nullopt, {{}, {2030, 2033}}});
  EXPECT_EQ(family.children[0].window.from_year, kYear);
  EXPECT_EQ(family.children[1].window.from_year, 2030);
  EXPECT_EQ(family.children[1].window.to_year, 2033);
}

TEST(DepositSolver, ADepositThatCannotHelpIsRefusedInPlainWords) {
  const Plan plan = zortest::one_child();  // school 2035 to 2039 (the half-year tail)
  const struct {
    SolveOptions options;
    std::string message;
  } cases[] = {
      {{2040, 2041, {}}, "child 1 (Mira) pays the last school cost in 2039: a deposit from 2040 on cannot pay for it"},
      {{2025, 2030, {}}, "deposits start in 2026 (plan year 1, the current year) at the earliest; 2025 is before it"},
      {{2026, 2077, {}}, "the record files hold deposits up to 2076 (plan year 51); 2077 is after it"},
      {{2030, 2028, {}}, "the deposit years run from 2030 to 2028: the first comes after the last"},
      {{2036, 2041, {}},
       "child 1 (Mira)'s funding account table ends in 2039: a deposit after it, up to 2041, reaches no account "
       "that pays for school"},
      {{2037, 2039, {}}, "child 1 (Mira) is short in 2036 (by "},
      // Saving years that ended before this year leave no default window.
      {{std::nullopt, std::nullopt, {{2020, 2024}}},
       "child 1 (Mira): the saving years end in 2024, before 2026 (--from and --to give other years)"},
  };
  for (const auto& c : cases) {
    try {
      solve_deposit(plan, kYear, 1, c.options);
      ADD_FAILURE() << "no error for " << c.message;
    } catch (const SolveError& e) {
      EXPECT_EQ(std::string(e.what()).substr(0, c.message.size()), c.message);
    }
  }
  EXPECT_THROW(solve_deposit(plan, kYear, 2), SolveError);
  // Only --from: the window runs to the year before school, or that year.
  EXPECT_EQ(solve_deposit(plan, kYear, 1, SolveOptions{2030, std::nullopt, {}}).window, (DepositWindow{2030, 2034}));
  EXPECT_EQ(solve_deposit(plan, kYear, 1, SolveOptions{2036, std::nullopt, {}}).window, (DepositWindow{2036, 2036}));
}

// Families of every kind the model knows: 1 to 4 children, in school or
// starting later, both Fall/Spring settings, deposits to either account,
// either account paying first, rollovers, trust assets, deposits already
// planned, growth rates from -20 % to 12 %.
class RandomFamily : zortest::RandomValues {
 public:
  using RandomValues::RandomValues;

  Plan next() {
    Plan plan;
    plan.settings.fall_spring = pick(0, 1) ? 'Y' : 'N';
    const int children = pick(1, 4);
    for (int c = 0; c < children; ++c) {
      PlanChild child;
      child.name = "C" + std::to_string(c + 1);
      child.school_start_year = std::to_string(kYear + pick(-2, 17));
      child.year_of_school_at_start = pick(1, 3);
      child.student_starting_balance = pick(0, 3) * 5000;
      child.student_growth_rate = pick(-20, 12);
      child.parental_growth_rate = pick(-20, 12);
      child.inflation_rate = pick(0, 8);
      if (pick(0, 3) == 0) {
        child.trust_assets = 10000;
        child.trust_yield = 3;
      }
      child.cost_groups[0] = {static_cast<double>(pick(5, 30) * 1000), static_cast<double>(pick(0, 2) * 500),
                              static_cast<double>(pick(0, 2) * 500), pick(1, 4)};
      if (pick(0, 2) == 0) child.cost_groups[1] = {static_cast<double>(pick(5, 30) * 1000), 0, 0, pick(1, 2)};
      for (int j = pick(0, 8); j > 0; --j) child.annual_deposits.push_back(pick(0, 4) * 500);
      child.deposits_to_student = pick(0, 2) == 0 ? 'Y' : 'N';
      child.first_withdrawal_account = pick(0, 1) ? 'Y' : 'N';
      child.rollover_choice = c > 0 && pick(0, 1) ? 'B' : 'N';
      plan.children.push_back(child);
    }
    return plan;
  }
};

TEST(DepositSolver, EveryKindOfFamilyIsSolvedAndVerified) {
  RandomFamily families(20260305);
  int solved_deposits = 0, beyond = 0;
  for (int n = 0; n < 150; ++n) {
    const Plan plan = families.next();
    SCOPED_TRACE("family " + std::to_string(n));
    for (const auto& family : {solve_family(plan, kYear), solve_family_one_sum_now(plan, kYear)}) {
      Plan so_far = plan;
      for (const SolvedDeposit& solved : family.children) {
        if (solved.yearly) {
          expect_verified(so_far, solved);
          if (*solved.yearly > 0) ++solved_deposits;
        } else {
          ++beyond;
          // The most the fields hold still leaves a shortage.
          EXPECT_LT(worst_balance(with_level_deposit(so_far, solved.child, solved.window, solved.fields_hold, kYear),
                                  solved.child),
                    0);
        }
        const double written = solved.yearly ? *solved.yearly : solved.fields_hold;
        if (written > 0) so_far = with_level_deposit(so_far, solved.child, solved.window, written, kYear);
      }
    }
  }
  // The families have shortages to close, and some beyond the fields.
  EXPECT_GT(solved_deposits, 100);
  EXPECT_GT(beyond, 0);
}

}  // namespace
}  // namespace zor::planning
