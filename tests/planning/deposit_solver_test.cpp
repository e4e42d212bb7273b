#include "planning/deposit_solver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "input/plan.h"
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

// Whether the encoder writes the plan with `d` a year added in the window:
// every year's deposit fits its field.
bool encoder_holds(const Plan& plan, int c, const DepositWindow& window, double d) {
  try {
    encode_plan(with_level_deposit(plan, c, window, d, kYear));
    return true;
  } catch (const PlanError&) {
    return false;
  }
}

// Whether no whole deposit strictly between `low` and `high` is held by the
// encoder in every year of the window: each year's total asked of the
// encoder's field text (the same as the whole encoding, quicker); every
// whole number when the gap is small, else every one near either end and a
// spread between.
bool none_held_between(const Plan& plan, int c, const DepositWindow& window, double low, double high) {
  const std::vector<double>& own = plan.children[static_cast<std::size_t>(c - 1)].annual_deposits;
  const auto held = [&](double d) {
    for (int y = window.from_year - kYear + 1; y <= window.to_year - kYear + 1; ++y) {
      const double o = static_cast<std::size_t>(y - 1) < own.size() ? own[static_cast<std::size_t>(y - 1)] : 0;
      if (!single_field_text(o + d, 5)) return false;
    }
    return true;
  };
  const double gap = high - low;
  for (double d = low + 1; d < high; ++d) {
    if (gap > 6000 && d > low + 2000 && d < high - 2000) d += std::floor(gap / 200);
    if (d < high && held(d)) return false;
  }
  return true;
}

// Writes the solved deposits into the plan and runs the model again: no
// year below 0, and a shortage with the next smaller deposit the record
// files hold (no whole deposit between the two fits every year's field;
// one unit less a year while every year is in plain digits), and in the
// worst year less left over than that difference a year grows to.
void expect_verified(const Plan& plan, const SolvedDeposit& solved) {
  SCOPED_TRACE("child " + std::to_string(solved.child));
  ASSERT_TRUE(solved.yearly.has_value());
  const double n = *solved.yearly;
  EXPECT_EQ(n, std::floor(n)) << "a whole number of units";
  EXPECT_TRUE(encoder_holds(plan, solved.child, solved.window, n));
  const Plan with = with_level_deposit(plan, solved.child, solved.window, n, kYear);
  const Results results = results_of(with, kYear);
  const ChildResult& child = results.child(solved.child);
  const YearResult* worst = child.worst_year();
  ASSERT_NE(worst, nullptr);
  EXPECT_GE(worst->fund_ending_balance, 0);
  EXPECT_EQ(worst->fund_ending_balance, solved.worst_year.fund_ending_balance);
  EXPECT_EQ(child.total_shortage, 0);
  if (n > 0) {
    const double less = solved.one_less;
    if (solved.step == 1) {
      EXPECT_EQ(less, n - 1) << "one unit less a year";
    }
    EXPECT_GE(less, 0);
    EXPECT_LT(less, n);
    EXPECT_TRUE(encoder_holds(plan, solved.child, solved.window, less));
    EXPECT_TRUE(none_held_between(plan, solved.child, solved.window, less, n)) << less << " to " << n;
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

// A "more than": the most the fields hold is held, leaves a shortage, and
// nothing larger up to `beyond` is held in every year.
void expect_more_than(const Plan& plan, const SolvedDeposit& solved, double beyond) {
  SCOPED_TRACE("child " + std::to_string(solved.child));
  ASSERT_FALSE(solved.yearly.has_value());
  EXPECT_TRUE(encoder_holds(plan, solved.child, solved.window, solved.fields_hold));
  EXPECT_LT(worst_balance(with_level_deposit(plan, solved.child, solved.window, solved.fields_hold, kYear),
                          solved.child),
            0);
  EXPECT_TRUE(none_held_between(plan, solved.child, solved.window, solved.fields_hold, beyond));
}

TEST(DepositSolver, TheDefaultWindowRunsToTheYearBeforeSchool) {
  const struct {
    int school_start_year, from, to;
  } cases[] = {{2035, 2026, 2034}, {2027, 2026, 2026}, {2026, 2026, 2026}, {2020, 2026, 2026}};
  for (const auto& c : cases) {
    EXPECT_EQ(default_window(2026, c.school_start_year), (DepositWindow{c.from, c.to})) << c.school_start_year;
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

// A child of one cost group starting school in `school_start`, saving
// nothing but its own deposits `own` (from this year on).
Plan one_child_paying(double present_cost, int years, int school_start, std::vector<double> own) {
  Plan plan = zortest::one_child();
  plan.children[0].school_start_year = std::to_string(school_start);
  plan.children[0].student_starting_balance = 0;
  plan.children[0].cost_groups[0].present_cost = present_cost;
  plan.children[0].cost_groups[0].years = years;
  plan.children[0].annual_deposits = std::move(own);
  return plan;
}

// The fields' deposits are a set: the plan's own deposits 1,200 and 0 or 0
// and 1,200 in the two window years hold the same level deposits (in plain
// digits up to 98,799, then 98,800 and 99,800: 100,000 or 101,000 in one
// year, plain digits in the other, and none above). A cost that 98,799 a
// year cannot pay but 99,800 can: the same answer in both orders.
TEST(DepositSolver, TheOrderOfTheOwnDepositsDoesNotChangeTheAnswer) {
  const Plan first = one_child_paying(51600, 4, 2028, {1200, 0});
  const Plan second = one_child_paying(51600, 4, 2028, {0, 1200});
  const SolvedDeposit a = solve_deposit(first, kYear, 1);
  const SolvedDeposit b = solve_deposit(second, kYear, 1);
  ASSERT_TRUE(a.yearly.has_value());
  ASSERT_TRUE(b.yearly.has_value());
  EXPECT_EQ(*a.yearly, *b.yearly);
  EXPECT_TRUE(*a.yearly == 98800 || *a.yearly == 99800) << *a.yearly;
  EXPECT_EQ(a.step, 1000);
  expect_verified(first, a);
  expect_verified(second, b);
}

// Windows whose years mix totals that need a round amount with totals in
// plain digits: each answer held by every year (a total beyond 99,999 a
// multiple of its step), checked by the model on the written-back
// deposits (no shortage) and on the next smaller held deposit (a
// shortage), none held between them.
TEST(DepositSolver, WindowsMixingRoundAmountsAndPlainDigits) {
  struct Case {
    const char* what;
    double present_cost;
    int years;
    int school_start;
    std::vector<double> own;
  };
  const std::vector<Case> cases = {
      {"one year at 99,377 of its own: 623 plus steps of 1,000", 70000, 4, 2037,
       {0, 0, 0, 0, 0, 614, 99, 377, 0, 99377}},
      {"the same, less to pay", 40000, 4, 2037, {0, 0, 0, 0, 0, 614, 99, 377, 0, 99377}},
      {"one year at 99,000 of its own: steps of 1,000 from 1,000", 90000, 4, 2029, {0, 99000, 0}},
      {"an own deposit already a round amount", 99000, 4, 2029, {250000, 0, 0}},
      {"every year in plain digits", 30000, 4, 2031, {614, 99, 377, 0, 5000}},
      {"two years a round amount apart", 90000, 5, 2028, {1000, 0}},
      {"one year at 99,500 of its own", 60000, 4, 2030, {0, 0, 99500, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Plan plan = one_child_paying(c.present_cost, c.years, c.school_start, c.own);
    const SolvedDeposit solved = solve_deposit(plan, kYear, 1);
    ASSERT_TRUE(solved.yearly.has_value()) << "more than " << solved.fields_hold;
    const double n = *solved.yearly;
    double largest_step = 1;
    for (int y = 0; y < solved.window.deposits(); ++y) {
      const double total = (static_cast<std::size_t>(y) < c.own.size() ? c.own[static_cast<std::size_t>(y)] : 0) + n;
      if (total <= 99999) continue;
      const double step = total < 1e6 ? 1000 : 10000;
      EXPECT_EQ(std::fmod(total, step), 0) << "year " << y << ": " << total;
      largest_step = std::max(largest_step, step);
    }
    EXPECT_EQ(solved.step, largest_step);
    expect_verified(plan, solved);
  }
}

// "More than" only when the most every year holds leaves a shortage: own
// deposits 500, 0 and 250 hold at most 99,500 a year (100,000, 99,500 and
// 99,750; above it no two of them reach round amounts together).
TEST(DepositSolver, MoreThanOnlyWhenTheMostTheFieldsHoldLeavesAShortage) {
  const Plan plan = one_child_paying(99999, 9, 2029, {500, 0, 250});
  const SolvedDeposit solved = solve_deposit(plan, kYear, 1);
  EXPECT_EQ(solved.fields_hold, 99500);
  EXPECT_EQ(solved.limit, SolvedDeposit::Limit::uneven_own_deposits);
  expect_more_than(plan, solved, 400000);
  // The same years with a cost that 99,500 pays: an answer, not "more than".
  const Plan less = one_child_paying(60000, 4, 2029, {500, 0, 250});
  const SolvedDeposit paid = solve_deposit(less, kYear, 1);
  ASSERT_TRUE(paid.yearly.has_value());
  expect_verified(less, paid);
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
  // `wide`: costs up to 99,999 a year and own deposits that already need a
  // round amount, or nearly: the solved deposits go beyond plain digits.
  explicit RandomFamily(unsigned seed, bool wide = false) : RandomValues(seed), wide_(wide) {}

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
      if (wide_) {
        child.cost_groups[0].present_cost = pick(40, 99) * 1000 + pick(0, 999);
        static const double kOwn[] = {0, 614, 99, 377, 1200, 99377, 99000, 250000, 500, 12.5};
        for (int j = pick(0, 10); j > 0; --j) child.annual_deposits.push_back(kOwn[pick(0, 9)]);
      }
      child.deposits_to_student = pick(0, 2) == 0 ? 'Y' : 'N';
      child.first_withdrawal_account = pick(0, 1) ? 'Y' : 'N';
      child.rollover_choice = c > 0 && pick(0, 1) ? 'B' : 'N';
      plan.children.push_back(child);
    }
    return plan;
  }

 private:
  bool wide_ = false;
};

TEST(DepositSolver, EveryKindOfFamilyIsSolvedAndVerified) {
  for (const bool wide : {false, true}) {
  SCOPED_TRACE(wide ? "wide families" : "families");
  RandomFamily families(20260305, wide);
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
          // The most the fields hold still leaves a shortage, and nothing
          // larger is held (up to 999E6 when they reach it).
          expect_more_than(so_far, solved, solved.limit == SolvedDeposit::Limit::largest ? solved.fields_hold
                                                                                          : 2e6);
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
}

}  // namespace
}  // namespace zor::planning
