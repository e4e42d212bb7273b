#include "risk/path_run.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "model/copy_run.h"
#include "risk/risk_plans.h"
#include "support/golden_run.h"

namespace zor::risk {
namespace {

using zortest::LoadedFamily;

// Every child of the family run over `paths` paths of the rates.
struct FamilyRun {
  const LoadedFamily& loaded;
  const MarketPaths& market;
  PathRunner runner;
  FamilyRun(const LoadedFamily& l, const MarketPaths& m) : loaded(l), market(m), runner(l.family, m) {}
  void path(std::uint64_t p) {
    runner.start(p);
    for (int c = 1; c <= loaded.family.number_of_children; ++c) runner.run_child(c, ExtraDeposit{});
  }
};

MarketPaths still_market(const PathFamily& family) {
  static const MarketData data = zortest::still_market_data();
  std::array<GlidePath, kChildSlots> parental, student;
  parental.fill(default_glide_path());
  student.fill(GlidePath::fixed(AssetMix{0.3, 0.5, 0.2}));
  return MarketPaths(family.market_plan(parental, student), MarketSettings{}, data);
}

// Compares every figure a path gives of every child with the report's
// model of the same plan: the future costs, each year's fund ending
// balance, the shortages, what the rollover leaves.
void expect_the_report_s_figures(const LoadedFamily& loaded, const PathRunner& runner, const std::string& what) {
  const ChildPlanTables& exact = *loaded.exact;
  ASSERT_EQ(loaded.family.number_of_children, exact.number_of_children) << what;
  for (int c = 1; c <= exact.number_of_children; ++c) {
    const auto i = static_cast<std::size_t>(c);
    const ChildPlan& child = exact.child[i];
    const PathOutcome& out = runner.outcome(c);
    const int last = child.last_simulated_plan_year;
    ASSERT_EQ(loaded.family.child[i].last, last) << what << ", child " << c;
    bool paid = true;
    for (int y = 1; y <= last; ++y) {
      const auto j = static_cast<std::size_t>(y);
      ASSERT_EQ(runner.costs(c)[j], child.future_costs[j]) << what << ", child " << c << ", plan year " << y;
      ASSERT_EQ(out.fund_ending_balance[j], child.fund_ending_balance[j]) << what << ", child " << c << ", plan year " << y;
      paid = paid && !(child.fund_ending_balance[j] < 0);
    }
    EXPECT_EQ(out.negative_balance_total, child.negative_balance_total) << what << ", child " << c;
    EXPECT_EQ(out.paid_in_full, paid) << what << ", child " << c;
    EXPECT_EQ(out.remaining_fund_ending_balance, loaded.remaining[i]) << what << ", child " << c;
  }
}

// With no volatility anywhere every path's rates are the plan's (bit for
// bit), so every path must give the report's own figures bit for bit:
// the inflation index of a path whose cost inflation is the plan's in
// every year is the report's power, the years and the rollover are the
// same code.
TEST(PathRun, WithoutVolatilityEveryPathGivesTheReportsFiguresBitForBit) {
  int runs = 0;
  for (const std::string& name : zortest::golden_case_names()) {
    const zortest::GoldenCase golden = zortest::load_golden_case(name);
    const LoadedFamily loaded = zortest::load_family(golden.plan, golden.date.year);
    const MarketPaths market = still_market(loaded.family);
    FamilyRun run(loaded, market);
    for (std::uint64_t p : {0u, 1u, 977u}) {
      run.path(p);
      expect_the_report_s_figures(loaded, run.runner, name);
    }
    ++runs;
  }
  EXPECT_GE(runs, 8);

  zortest::GeneratedPlans plans(2026);
  int families = 0;
  for (int k = 0; k < 400; ++k) {
    const Plan plan = plans.next();
    LoadedFamily loaded;
    try {
      loaded = zortest::load_family(plan, 2026);
    } catch (const std::exception&) {
      continue;  // a plan the report refuses has no paths
    }
    const MarketPaths market = still_market(loaded.family);
    FamilyRun run(loaded, market);
    run.path(static_cast<std::uint64_t>(k));
    expect_the_report_s_figures(loaded, run.runner, "generated plan " + std::to_string(k));
    ++families;
  }
  EXPECT_GE(families, 300);
}

// One unit in the last place of a single.
double ulp_of(double value) {
  const float f = static_cast<float>(std::fabs(value));
  return static_cast<double>(std::nextafter(f, std::numeric_limits<float>::infinity()) - f);
}

// The same paths with the costs priced by the product of the yearly
// factors (1 + i)(1 + i)... instead of the report's power (1 + i)^k: the
// bound the two must keep.
//  - The index: the product of k exact factors, rounded k - 1 times, is
//    within (k - 1) 2^-53 of (1 + i)^k relatively; the C library's pow
//    within one unit of the last place (2^-52); so the two indexes differ by
//    less than (k + 1) 2^-53 <= 52 2^-53 relatively (k <= 51), and a cost
//    (a sum of two such terms of one sign, or one term) by as little; its
//    single then differs by at most one unit in its last place: a double
//    that far from another rounds to the same single or to its neighbour.
//  - A child's years: a year's cost that is one unit off moves the fund
//    ending balance by as much, and the balances carry it on, grown by at
//    most 1 + r / 100 a year; each of the seven singles a year stores
//    (two growths, two balances, the fund ending balance, the withdrawal's
//    two balances) may round the other way and add one unit of the year's
//    largest amount. The test adds these up, year by year, for children
//    that receive no rollover (whose deposits would carry the giving
//    child's difference too).
TEST(PathRun, TheProductOfTheYearlyFactorsKeepsItsBoundToThePower) {
  zortest::GeneratedPlans plans(17);
  int children = 0;
  int costs_off = 0;
  for (int k = 0; k < 400; ++k) {
    const Plan plan = plans.next();
    LoadedFamily loaded;
    try {
      loaded = zortest::load_family(plan, 2026);
    } catch (const std::exception&) {
      continue;
    }
    const MarketPaths market = still_market(loaded.family);
    FamilyRun run(loaded, market);
    run.runner.product_index = true;
    run.path(0);
    const ChildPlanTables& exact = *loaded.exact;
    for (int c = 1; c <= exact.number_of_children; ++c) {
      const auto i = static_cast<std::size_t>(c);
      const ChildPlan& child = exact.child[i];
      const bool receives = c > 1 && loaded.family.child[i - 1].hands_on;
      const double growth =
          1 + std::max(std::fabs(child.parental_growth_rate), std::fabs(child.student_growth_rate)) / 100.0;
      double bound = 0;
      // What both accounts hold at the start of the year: the starting
      // balance, then what the withdrawal left (both accounts 0 or more,
      // together the fund ending balance when it is 0 or more).
      double held = std::fabs(static_cast<double>(child.student_starting_balance));
      for (int y = 1; y <= child.last_simulated_plan_year; ++y) {
        const auto j = static_cast<std::size_t>(y);
        const double cost = child.future_costs[j];
        const double cost_off = std::fabs(static_cast<double>(run.runner.costs(c)[j]) - cost);
        ASSERT_LE(cost_off, ulp_of(cost)) << "plan " << k << ", child " << c << ", plan year " << y;
        costs_off += cost_off > 0;
        if (receives) continue;
        // Every single the year stores is at most this large.
        const double largest = held * growth + std::fabs(cost) + std::fabs(static_cast<double>(child.annual_deposit[j])) +
                               std::fabs(static_cast<double>(child.student_account_deposits[j]));
        bound = bound * growth + cost_off + 7 * ulp_of(largest);
        const double off = std::fabs(static_cast<double>(run.runner.outcome(c).fund_ending_balance[j]) -
                                     child.fund_ending_balance[j]);
        ASSERT_LE(off, bound) << "plan " << k << ", child " << c << ", plan year " << y;
        held = std::max(0.0, static_cast<double>(child.fund_ending_balance[j]));
      }
      ++children;
    }
  }
  EXPECT_GE(children, 800);
  // The singles hardly ever differ (a double within 52 2^-53 of another
  // lies in another single's rounding interval about once in 10^7).
  EXPECT_LE(costs_off, 2);
}

// The index itself: the product of the yearly factors against the power,
// for the rates a plan can have, within (k + 1) 2^-53 relatively; and they
// do differ, so that the bound is what is tested.
TEST(PathRun, TheProductOfTheFactorsIsWithinItsBoundOfThePower) {
  int differ = 0;
  for (int hundredths = -500; hundredths <= 2500; hundredths += 7) {
    const float rate = static_cast<float>(hundredths / 10000.0);
    PathChild child;
    child.inflation_rate = rate;
    const ConstantInflationIndex power{1.0 + static_cast<double>(rate)};
    PathInflationIndex index;
    index.always_product = true;
    index.set([&](int) { return rate; }, kLastPlanYear, child);
    for (int k = 1; k <= kLastPlanYear; ++k) {
      const double off = std::fabs(index(k) - power(k)) / power(k);
      ASSERT_LE(off, (k + 1) * 0x1p-53) << "rate " << rate << ", k " << k;
      differ += off > 0;
    }
  }
  EXPECT_GT(differ, 1000);
}

// A path changes nothing of the family: the same path run twice, with
// another path and other extra deposits between, gives the same figures.
TEST(PathRun, APathLeavesTheFamilyAsItFoundIt) {
  Plan plan;
  plan.children = {zortest::plain_child("ANNA", "2030", 20000, 4, 3000, 8),
                   zortest::plain_child("BEN", "2033", 22000, 4, 2000, 10)};
  plan.children[1].rollover_choice = 'B';
  const LoadedFamily loaded = zortest::load_family(plan, 2026);
  std::array<GlidePath, kChildSlots> mixes;
  mixes.fill(default_glide_path());
  const MarketPaths market(loaded.family.market_plan(mixes, mixes), MarketSettings{});
  PathRunner runner(loaded.family, market);
  const auto figures = [&](std::uint64_t path) {
    runner.start(path);
    std::vector<float> out;
    for (int c = 1; c <= 2; ++c) {
      const PathOutcome& o = runner.run_child(c, ExtraDeposit{});
      out.insert(out.end(), o.fund_ending_balance.begin(), o.fund_ending_balance.end());
      out.push_back(o.remaining_fund_ending_balance);
    }
    return out;
  };
  const std::vector<float> first = figures(5);
  runner.start(6);
  runner.run_child(1, ExtraDeposit{5000, 1, 4});
  float lowest = 0;
  runner.shortfall_free(2, ExtraDeposit{700, 2, 6}, lowest);
  EXPECT_EQ(figures(5), first);
  EXPECT_NE(figures(6), first);
}

}  // namespace
}  // namespace zor::risk

namespace zor::risk {
namespace {

// Paths run side by side give each path's figures as a path run alone
// does: every child, every year, with a rollover between them, also where
// one lane's balances leave the range of the unchecked stores (a plan with
// a huge growth rate) and for a group of fewer paths than lanes.
TEST(PathRun, PathsRunSideBySideGiveTheFiguresOfEachPathAlone) {
  for (const double rate : {6.0, 9000.0}) {
    Plan plan;
    plan.children = {zortest::plain_child("ANNA", "2030", 20000, 4, 3000, 8),
                     zortest::plain_child("BEN", "2035", 22000, 4, 2000, 12)};
    plan.children[1].rollover_choice = 'B';
    plan.children[1].parental_growth_rate = rate;
    const zortest::LoadedFamily loaded = zortest::load_family(plan, 2026);
    std::array<GlidePath, kChildSlots> mixes;
    mixes.fill(default_glide_path());
    const MarketPaths market(loaded.family.market_plan(mixes, mixes), MarketSettings{});
    PathLanes<4> lanes(loaded.family, market);
    PathRunner alone(loaded.family, market);
    for (const int count : {4, 3}) {
      for (std::uint64_t first = 0; first < 40; first += 4) {
        std::uint64_t paths[4] = {first, first + 1, first + 2, first + 3};
        lanes.start(paths, count);
        for (int c = 1; c <= 2; ++c) lanes.run_child(c);
        for (int k = 0; k < count; ++k) {
          alone.start(paths[k]);
          for (int c = 1; c <= 2; ++c) {
            const PathOutcome& a = alone.run_child(c, ExtraDeposit{});
            const PathOutcome& b = lanes.lane(k).outcome(c);
            EXPECT_EQ(a.fund_ending_balance, b.fund_ending_balance) << rate << " " << paths[k] << " " << c;
            EXPECT_EQ(a.negative_balance_total, b.negative_balance_total);
            EXPECT_EQ(a.paid_in_full, b.paid_in_full);
            EXPECT_EQ(a.remaining_fund_ending_balance, b.remaining_fund_ending_balance);
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace zor::risk

namespace zor::risk {
namespace {

// A path whose future costs leave the single range names the overflow in
// the child's future costs, alone and in lanes, whichever school year it
// is, at an odd and an even count of school years (the costs are priced
// two years at a time where they are in range), with and without the
// Fall/Spring adjustment: a family whose cost at present is the largest
// single in one of its school years, grown by the path's inflation.
TEST(PathRun, FutureCostsBeyondTheSingleRangeNameTheOverflow) {
  for (const char* fall_spring : {"Y", "N"}) {
    for (const int years : {3, 4}) {
      for (int huge = 0; huge < years - 1; ++huge) {  // the last is not priced with "N"
        Plan plan;
        plan.settings.fall_spring = fall_spring[0];
        plan.children = {zortest::plain_child("ANNA", "2032", 20000, years, 3000, 8)};
        plan.children[0].inflation_rate = 30;  // even half a year's cost grows beyond the single range
        LoadedFamily loaded = zortest::load_family(plan, 2026);
        int school_year = 0;
        for (float& cost : loaded.family.child[1].cost_at_present) {
          if (cost != 0 && school_year++ == huge) cost = std::numeric_limits<float>::max();
        }
        std::array<GlidePath, kChildSlots> mixes;
        mixes.fill(default_glide_path());
        const MarketPaths market(loaded.family.market_plan(mixes, mixes), MarketSettings{});
        const auto expect_overflow = [&](const auto& run) {
          try {
            run();
            ADD_FAILURE() << fall_spring << " " << years << " " << huge << ": no overflow";
          } catch (const RunError& error) {
            const std::string message = error.what();
            EXPECT_NE(message.find("Overflow"), std::string::npos) << message;
            EXPECT_NE(message.find("the future costs"), std::string::npos) << message;
          }
        };
        PathRunner runner(loaded.family, market);
        expect_overflow([&] {
          runner.start(3);
          runner.run_child(1, ExtraDeposit{});
        });
        PathLanes<8> lanes(loaded.family, market);
        const std::uint64_t paths[8] = {0, 1, 2, 3, 4, 5, 6, 7};
        expect_overflow([&] {
          lanes.start(paths, 8);
          lanes.run_child(1);
        });
      }
    }
  }
}

}  // namespace
}  // namespace zor::risk
