#include "risk/risk_report.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <bit>
#include <functional>
#include <cmath>
#include <optional>
#include <vector>

#include "risk/path_run.h"
#include "risk/quantile_sketch.h"
#include "risk/risk_plans.h"

namespace zor::risk {
namespace {

using zortest::plain_child;

constexpr CalendarDate kToday{2026, 3, 5};

double normal_cdf(double z) { return 0.5 * std::erfc(-z / std::sqrt(2.0)); }

// The family's paths as run_risk runs them with these settings.
struct Paths {
  zortest::LoadedFamily loaded;
  MarketPaths market;
  Paths(const Plan& plan, const RiskSettings& settings, const MarketData& data = built_in_market_data())
      : loaded(zortest::load_family(plan, kToday.year)),
        market(loaded.family.market_plan(settings.parental_mix, settings.student_mix), settings.market, data) {}
};

RiskSettings fixed_mix_settings(const AssetMix& mix) {
  RiskSettings settings;
  settings.parental_mix.fill(GlidePath::fixed(mix));
  settings.student_mix.fill(GlidePath::fixed(mix));
  return settings;
}

// One deposit of 1,000 in plan year 1 grown to plan year n at the path's
// returns of years 2 to n: 1,000 (1 + r_2) ... (1 + r_n), whose logarithm
// is normal with mean (n - 1) mu and variance (n - 1) sigma^2, and whose
// mean is 1,000 (1 + m)^(n - 1). The same for the first half of a school
// year of 10,000 today starting in plan year n, priced at the path's cost
// inflation of years 1 to n - 1: mean 5,000 (1 + i)^(n - 1).
TEST(RiskFigures, ASingleDepositGrownOverTheYearsHasItsClosedFormMeanAndLaw) {
  constexpr int n = 12;
  Plan plan;
  PlanChild child = plain_child("ADA", std::to_string(kToday.year + n - 1), 10000, 1, 1000, 1);
  child.parental_growth_rate = 6;
  child.inflation_rate = 5;
  plan.children = {child};
  const RiskSettings settings = fixed_mix_settings(AssetMix{0.6, 0.4, 0});
  const Paths paths(plan, settings);
  ASSERT_EQ(paths.loaded.family.child[1].last, n + 1);
  const ReturnLaw law = paths.market.law(1, 2, Account::parental);
  const ReturnLaw inflation = paths.market.cost_inflation_law(1);

  constexpr int kPaths = 20000;
  PathRunner runner(paths.loaded.family, paths.market);
  double sum = 0, sum_squares = 0, cost_sum = 0, cost_squares = 0;
  const double level = 1000 * std::exp((n - 1) * law.mu) * 0.85;
  int below = 0;
  for (int p = 0; p < kPaths; ++p) {
    runner.start(static_cast<std::uint64_t>(p));
    // The fund ending balance of year n before its cost: the grown
    // deposit (the student account holds nothing).
    const PathOutcome& out = runner.run_child(1, ExtraDeposit{});
    const double cost = runner.costs(1)[n];
    const double grown = static_cast<double>(out.fund_ending_balance[n]) + cost;
    sum += grown;
    sum_squares += grown * grown;
    below += grown < level;
    cost_sum += cost;
    cost_squares += cost * cost;
  }
  const auto within_three_errors = [&](double total, double squares, double expected) {
    const double mean = total / kPaths;
    const double error = std::sqrt((squares / kPaths - mean * mean) / kPaths);
    EXPECT_NEAR(mean, expected, 3 * error) << "standard error " << error;
    EXPECT_GT(error, 0);
  };
  within_three_errors(sum, sum_squares, 1000 * std::pow(1 + law.mean_percent / 100, n - 1));
  within_three_errors(cost_sum, cost_squares, 5000 * std::pow(1.05, n - 1));
  EXPECT_NEAR(inflation.mean_percent, 5, 1e-5);

  const double p = normal_cdf((std::log(level / 1000) - (n - 1) * law.mu) / (law.sigma * std::sqrt(n - 1.0)));
  EXPECT_NEAR(static_cast<double>(below) / kPaths, p, 3 * std::sqrt(p * (1 - p) / kPaths)) << "probability " << p;
}

// A plan of two children, the second taking what the first leaves; the
// deposits fall short in some paths and not in others.
Plan two_children() {
  Plan plan;
  plan.children = {plain_child("HEDDA", "2035", 24000, 4, 9000, 9), plain_child("IVO", "2040", 24000, 4, 6000, 14)};
  plan.children[1].rollover_choice = 'B';
  plan.children[0].student_starting_balance = 8000;
  for (PlanChild& c : plan.children) {
    c.inflation_rate = 5;
    c.student_growth_rate = 6;
    c.parental_growth_rate = 6;
  }
  return plan;
}

// Common random numbers: over the same paths, a larger extra deposit never
// pays fewer paths in full, path by path, for either child (the second
// with the first's deposit fixed, as the family's deposits are solved).
TEST(RiskFigures, OnTheSamePathsALargerDepositNeverPaysFewerPathsInFull) {
  const RiskSettings settings;
  const Paths paths(two_children(), settings);
  PathRunner runner(paths.loaded.family, paths.market);
  constexpr int kPaths = 1500;
  for (int c = 1; c <= 2; ++c) {
    std::vector<int> paid_by_deposit;
    std::vector<bool> paid_before(kPaths, false);
    for (double deposit = 0; deposit <= 12000; deposit += 400) {
      int paid = 0;
      for (int p = 0; p < kPaths; ++p) {
        runner.start(static_cast<std::uint64_t>(p));
        if (c == 2) runner.run_child(1, ExtraDeposit{1500, 1, 9});
        float lowest = 0;
        const bool ok = runner.shortfall_free(c, ExtraDeposit{deposit, 1, c == 1 ? 9 : 14}, lowest);
        EXPECT_FALSE(paid_before[static_cast<std::size_t>(p)] && !ok) << "child " << c << ", path " << p << ", " << deposit;
        paid_before[static_cast<std::size_t>(p)] = ok;
        paid += ok;
      }
      paid_by_deposit.push_back(paid);
    }
    EXPECT_LT(paid_by_deposit.front(), kPaths / 2) << "child " << c;
    EXPECT_EQ(paid_by_deposit.back(), kPaths) << "child " << c;
  }
}

// The solved deposit is the least whole yearly amount that reaches the
// target on these paths: with it at least the target's share of the paths
// is paid in full, with one unit less fewer.
TEST(RiskFigures, TheSolvedDepositIsTheLeastThatReachesTheTarget) {
  RiskSettings settings;
  settings.paths = 2000;
  settings.target = 0.85;
  const RiskReport report = run_risk(two_children(), kToday, settings);
  ASSERT_EQ(report.children.size(), 2u);
  const Paths paths(two_children(), settings);
  PathRunner runner(paths.loaded.family, paths.market);
  const double first = report.children[0].deposit.per_year;
  for (int c = 1; c <= 2; ++c) {
    const DepositAnswer& answer = report.children[static_cast<std::size_t>(c - 1)].deposit;
    ASSERT_TRUE(answer.reachable);
    ASSERT_GT(answer.per_year, 0) << "child " << c;
    EXPECT_EQ(answer.window.from_year, 2026);
    EXPECT_EQ(answer.window.to_year, c == 1 ? 2034 : 2039);
    const auto paid_with = [&](double deposit) {
      int paid = 0;
      for (std::uint64_t p = 0; p < settings.paths; ++p) {
        runner.start(p);
        if (c == 2) runner.run_child(1, ExtraDeposit{first, 1, 9});
        float lowest = 0;
        paid += runner.shortfall_free(c, ExtraDeposit{deposit, 1, c == 1 ? 9 : 14}, lowest);
      }
      return paid;
    };
    EXPECT_GE(paid_with(answer.per_year), 1700) << "child " << c;
    EXPECT_LT(paid_with(answer.per_year - 1), 1700) << "child " << c;
    EXPECT_GE(answer.chance, 0.85);
    EXPECT_GT(answer.chance, report.children[static_cast<std::size_t>(c - 1)].chance);
  }
  // Each child's deposit reaches the target for that child; together the
  // chance that both are paid is lower.
  EXPECT_LT(report.family.chance_with_deposits, 0.85);
  EXPECT_GT(report.family.chance_with_deposits, report.family.chance);
}

// The same seed gives the same JSON bytes with 1, 2 and 8 workers, in
// both modes; another seed gives other figures.
TEST(RiskFigures, TheSameSeedGivesTheSameBytesWithAnyNumberOfWorkers) {
  for (const MarketMode mode : {MarketMode::lognormal, MarketMode::historical}) {
    RiskSettings settings;
    settings.paths = 3000;
    settings.market.mode = mode;
    settings.market.seed = 77;
    settings.workers = 1;
    const std::string one = risk_json(run_risk(two_children(), kToday, settings));
    for (const int workers : {2, 8}) {
      settings.workers = workers;
      EXPECT_EQ(risk_json(run_risk(two_children(), kToday, settings)), one) << workers << " workers";
    }
    settings.market.seed = 78;
    EXPECT_NE(risk_json(run_risk(two_children(), kToday, settings)), one);
  }
}

// The passes of the children that receive a rollover give the same bytes
// with the paths' rates kept from the first pass and drawn again, in both
// modes.
TEST(RiskFigures, KeptRatesGiveTheBytesOfRatesDrawnAgain) {
  for (const MarketMode mode : {MarketMode::lognormal, MarketMode::historical}) {
    RiskSettings settings;
    settings.paths = 1001;
    settings.market.mode = mode;
    settings.workers = 2;
    const std::string kept = risk_json(run_risk(two_children(), kToday, settings));
    settings.kept_rates_bytes = 0;
    EXPECT_EQ(risk_json(run_risk(two_children(), kToday, settings)), kept);
  }
}

// Without volatility every path is the report's own run: each child is
// paid in full in every path or in none, and every shortfall percentile is
// the report's negative balance total.
TEST(RiskFigures, WithoutVolatilityTheFiguresAreTheReportsOwn) {
  const MarketData still = zortest::still_market_data();
  RiskSettings settings;
  settings.paths = 300;
  settings.market_data = &still;
  Plan plan = two_children();
  plan.children[0].annual_deposits.assign(9, 20000);  // Hedda is paid in full
  plan.children[1].rollover_choice = 'N';
  plan.children[1].annual_deposits.assign(14, 1000);  // Ivo falls short
  const RiskReport report = run_risk(plan, kToday, settings);
  ASSERT_EQ(report.children.size(), 2u);
  EXPECT_TRUE(report.children[0].plan_rates_paid_in_full);
  EXPECT_FALSE(report.children[1].plan_rates_paid_in_full);
  for (const ChildRisk& child : report.children) {
    EXPECT_EQ(child.chance, child.plan_rates_paid_in_full ? 1.0 : 0.0) << child.name;
    for (const double shortfall : child.shortfall) {
      EXPECT_EQ(shortfall, static_cast<double>(static_cast<float>(child.plan_rates_shortfall))) << child.name;
    }
  }
  EXPECT_GT(report.children[1].plan_rates_shortfall, 0);
  EXPECT_EQ(report.family.chance, 0);
  // Every fan figure is the balance of the report's own run of that year,
  // exactly (a balance of 10,000 on every path is 10,000).
  const Paths paths(plan, settings, still);
  PathRunner runner(paths.loaded.family, paths.market);
  runner.start(0);
  std::vector<double> family_balance(static_cast<std::size_t>(paths.loaded.family.years) + 1, 0.0);
  for (std::size_t c = 0; c < 2; ++c) {
    const PathOutcome& out = runner.run_child(static_cast<int>(c + 1), ExtraDeposit{});
    const int last = paths.loaded.family.child[c + 1].last;
    ASSERT_EQ(report.children[c].fan.size(), static_cast<std::size_t>(last));
    for (const FanYear& year : report.children[c].fan) {
      const float balance = out.fund_ending_balance[static_cast<std::size_t>(year.plan_year)];
      for (const double p : year.balance) EXPECT_EQ(p, balance) << report.children[c].name << " " << year.calendar_year;
      family_balance[static_cast<std::size_t>(year.plan_year)] += year.plan_year == last ? out.remaining_fund_ending_balance : balance;
    }
  }
  for (const FanYear& year : report.family.fan) {
    for (const double p : year.balance) {
      EXPECT_EQ(p, static_cast<float>(family_balance[static_cast<std::size_t>(year.plan_year)])) << year.calendar_year;
    }
  }
}

// The risk of a generated plan, or nothing for a plan the report refuses
// (which has no paths).
std::optional<RiskReport> run_if_accepted(const Plan& plan, const RiskSettings& settings) {
  try {
    return run_risk(plan, kToday, settings);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// The sorted values' nearest-rank percentiles, each as a double.
Percentiles sorted_percentiles(std::vector<float> values) {
  std::sort(values.begin(), values.end());
  Percentiles out{};
  for (std::size_t k = 0; k < kPercentiles.size(); ++k) {
    const auto rank = std::clamp<std::size_t>(
        static_cast<std::size_t>(std::ceil(kPercentiles[k] * static_cast<double>(values.size()) / 100)), 1, values.size());
    out[k] = static_cast<double>(values[rank - 1]);
  }
  return out;
}

// The fan of each child's and the family's plan years is that of the
// paths' balances, each path run on its own: a child's fund ending balance
// of each year, the family's the sum of its children's in child order (in
// the last year of a child what remains after its rollover). Each figure is
// within 1 / 1025 of the exact percentile of the paths' balances, and
// exact where every path has the same balance. 37 paths: the run takes
// most of them four at a time and the last one alone.
TEST(RiskFigures, TheFanIsThatOfEachPathsBalances) {
  zortest::GeneratedPlans plans(1821);
  constexpr std::uint64_t kPaths = 37;
  int families = 0;
  int agreeing = 0;  // years whose paths all have one balance
  for (int k = 0; k < 40; ++k) {
    const Plan plan = plans.next();
    RiskSettings settings;
    settings.paths = kPaths;
    settings.workers = 1;
    settings.solve_deposits = false;
    const std::optional<RiskReport> run = run_if_accepted(plan, settings);
    if (!run) continue;
    const RiskReport& report = *run;
    const Paths paths(plan, settings);
    const PathFamily& family = paths.loaded.family;
    // balances[c][y - 1]: the paths' balances of child c (0: the family) in plan year y.
    std::vector<std::vector<std::vector<float>>> balances(static_cast<std::size_t>(family.number_of_children + 1));
    for (int c = 0; c <= family.number_of_children; ++c) {
      const int years = c == 0 ? family.years : family.child[static_cast<std::size_t>(c)].last;
      balances[static_cast<std::size_t>(c)].resize(static_cast<std::size_t>(years));
    }
    PathRunner runner(family, paths.market);
    for (std::uint64_t path = 0; path < kPaths; ++path) {
      runner.start(path);
      std::vector<double> sum(static_cast<std::size_t>(family.years) + 1, 0.0);
      for (int c = 1; c <= family.number_of_children; ++c) {
        const PathOutcome& out = runner.run_child(c, ExtraDeposit{});
        const int last = family.child[static_cast<std::size_t>(c)].last;
        for (int y = 1; y <= last; ++y) {
          const float balance = out.fund_ending_balance[static_cast<std::size_t>(y)];
          balances[static_cast<std::size_t>(c)][static_cast<std::size_t>(y - 1)].push_back(balance);
          sum[static_cast<std::size_t>(y)] += y == last ? out.remaining_fund_ending_balance : balance;
        }
      }
      for (int y = 1; y <= family.years; ++y) {
        balances[0][static_cast<std::size_t>(y - 1)].push_back(static_cast<float>(sum[static_cast<std::size_t>(y)]));
      }
    }
    const auto expect_fan = [&](const std::vector<FanYear>& got, const std::vector<std::vector<float>>& years,
                                const std::string& who) {
      ASSERT_EQ(got.size(), years.size()) << who;
      for (std::size_t y = 0; y < years.size(); ++y) {
        const Percentiles want = sorted_percentiles(years[y]);
        const bool agree = std::adjacent_find(years[y].begin(), years[y].end(), std::not_equal_to<>()) == years[y].end();
        agreeing += agree ? 1 : 0;
        for (std::size_t q = 0; q < kPercentiles.size(); ++q) {
          const double x = want[q];
          const double f = got[y].balance[q];
          const std::string where = who + ", plan year " + std::to_string(y + 1) + ", q " + std::to_string(kPercentiles[q]);
          if (agree) {
            EXPECT_EQ(f, x) << where << " (every path the same)";
          } else if (std::fabs(x) >= QuantileSketch::kZeroBelow) {
            EXPECT_LE(std::fabs(f - x), std::fabs(x) / 1025 * (1 + 1e-12)) << where << ": " << f << " for " << x;
          } else {
            EXPECT_LT(std::fabs(f), QuantileSketch::kZeroBelow) << where;
          }
        }
      }
    };
    const std::string name = "generated plan " + std::to_string(k);
    for (int c = 1; c <= family.number_of_children; ++c) {
      expect_fan(report.children[static_cast<std::size_t>(c - 1)].fan, balances[static_cast<std::size_t>(c)],
                 name + ", child " + std::to_string(c));
    }
    expect_fan(report.family.fan, balances[0], name + ", the family");
    ++families;
  }
  EXPECT_GE(families, 25);
  EXPECT_GT(agreeing, 0);
}

// The chances with the solved deposits are those of each path run again
// with every child's deposit (in file order, each child receiving what
// its predecessor's run hands on), per child and for the family, on
// generated families of every shape: chains of rollovers, children in
// school, deposits out of reach.
TEST(RiskFigures, TheChancesWithTheDepositsAreThoseOfEveryPathRunAgain) {
  zortest::GeneratedPlans plans(2207);
  int families = 0;
  for (int k = 0; k < 30; ++k) {
    const Plan plan = plans.next();
    RiskSettings settings;
    settings.paths = 203;
    settings.workers = 1;
    const std::optional<RiskReport> run = run_if_accepted(plan, settings);
    if (!run) continue;
    const RiskReport& report = *run;
    const Paths paths(plan, settings);
    const PathFamily& family = paths.loaded.family;
    PathRunner runner(family, paths.market);
    std::vector<int> paid(static_cast<std::size_t>(family.number_of_children) + 1, 0);
    int all_paid = 0;
    for (std::uint64_t path = 0; path < settings.paths; ++path) {
      runner.start(path);
      bool all = true;
      for (int c = 1; c <= family.number_of_children; ++c) {
        const DepositAnswer& answer = report.children[static_cast<std::size_t>(c - 1)].deposit;
        const int first = answer.window.from_year - kToday.year + 1;
        const int last = answer.saving_ended ? 0 : answer.window.to_year - kToday.year + 1;
        const bool ok = runner.run_child(c, ExtraDeposit{answer.reachable ? answer.per_year : 0, answer.saving_ended ? 1 : first, last})
                            .paid_in_full;
        paid[static_cast<std::size_t>(c)] += ok;
        all = all && ok;
      }
      all_paid += all;
    }
    const double n = static_cast<double>(settings.paths);
    for (int c = 1; c <= family.number_of_children; ++c) {
      EXPECT_EQ(report.children[static_cast<std::size_t>(c - 1)].deposit.chance, paid[static_cast<std::size_t>(c)] / n)
          << "generated plan " << k << ", child " << c;
    }
    EXPECT_EQ(report.family.chance_with_deposits, all_paid / n) << "generated plan " << k;
    ++families;
  }
  EXPECT_GE(families, 20);
}

// Beyond the paths kept one by one the percentiles come from sketches:
// within their bound of the exact ones, and the deposit from them still
// reaches the target (the first child's at most one bucket above the
// exact one; the second's depends on what the first's leaves it).
TEST(RiskFigures, SketchedPercentilesKeepTheirBoundOfTheExactOnes) {
  RiskSettings settings;
  settings.paths = 2500;
  const RiskReport exact = run_risk(two_children(), kToday, settings);
  settings.exact_percentile_paths = 1000;
  const RiskReport sketched = run_risk(two_children(), kToday, settings);
  EXPECT_TRUE(exact.exact_percentiles);
  EXPECT_FALSE(sketched.exact_percentiles);
  const double bound = 1.0 / 257;
  for (std::size_t c = 0; c < 2; ++c) {
    for (std::size_t k = 0; k < kPercentiles.size(); ++k) {
      const double x = exact.children[c].shortfall[k];
      EXPECT_LE(std::fabs(sketched.children[c].shortfall[k] - x), x * bound + 1e-9) << c << " " << k;
    }
    EXPECT_GE(sketched.children[c].deposit.chance, settings.target);
  }
  const DepositAnswer& a = exact.children[0].deposit;
  const DepositAnswer& b = sketched.children[0].deposit;
  EXPECT_GE(b.per_year, a.per_year);
  EXPECT_LE(b.per_year, a.per_year * (1 + 1.0 / 128) + 1);
  EXPECT_EQ(exact.children[0].paid_in_full, sketched.children[0].paid_in_full);
}

TEST(RiskFigures, TheJsonFormHasItsSchemaAndTheFanByCalendarYear) {
  RiskSettings settings;
  settings.paths = 500;
  const auto json = nlohmann::json::parse(risk_json(run_risk(two_children(), kToday, settings)));
  EXPECT_EQ(json["schema_version"], kRiskSchemaVersion);
  EXPECT_EQ(json["settings"]["paths"], 500);
  EXPECT_EQ(json["percentiles"], nlohmann::json::parse("[5, 25, 50, 75, 95]"));
  ASSERT_EQ(json["children"].size(), 2u);
  const auto& ivo = json["children"][1];
  EXPECT_EQ(ivo["name"], "IVO");
  // Ivo's years: 2026 to the year after his fourth school year.
  ASSERT_EQ(ivo["fund_ending_balance"].size(), 19u);
  EXPECT_EQ(ivo["fund_ending_balance"][0]["year"], 2026);
  EXPECT_EQ(ivo["fund_ending_balance"][18]["year"], 2044);
  for (const auto& year : ivo["fund_ending_balance"]) {
    const auto& p = year["percentiles"];
    for (std::size_t k = 1; k < p.size(); ++k) EXPECT_LE(p[k - 1].get<double>(), p[k].get<double>());
  }
  EXPECT_EQ(json["family"]["fund_ending_balance"].size(), 19u);
  EXPECT_EQ(ivo["deposit"]["from"], 2026);
  EXPECT_EQ(ivo["deposit"]["to"], 2039);
  EXPECT_TRUE(json["family"].contains("chance_with_deposits"));
}

// A plan without children: nothing to pay, so every path pays it; the
// family has no year of the fan.
TEST(RiskFigures, APlanWithoutChildrenHasNoYearsAndIsPaid) {
  RiskSettings settings;
  settings.paths = 50;
  const RiskReport report = run_risk(Plan{}, kToday, settings);
  const auto json = nlohmann::json::parse(risk_json(report));
  EXPECT_TRUE(json["children"].empty());
  EXPECT_TRUE(json["family"]["fund_ending_balance"].empty());
  EXPECT_EQ(json["family"]["chance_paid_in_full"], 1.0) << json["family"];
  EXPECT_EQ(json["family"]["paid_in_full_paths"], 50);
}

TEST(RiskFigures, SettingsOutOfRangeAreRefused) {
  const Plan plan = two_children();
  const auto refused = [&](auto change) {
    RiskSettings settings;
    settings.paths = 10;
    change(settings);
    EXPECT_THROW(run_risk(plan, kToday, settings), std::invalid_argument);
  };
  refused([](RiskSettings& s) { s.paths = 0; });
  refused([](RiskSettings& s) { s.target = 1; });
  refused([](RiskSettings& s) { s.target = 0; });
  refused([](RiskSettings& s) { s.deposit_from = 2025; });
  refused([](RiskSettings& s) { s.deposit_to = 2077; });
  refused([](RiskSettings& s) {
    s.deposit_from = 2030;
    s.deposit_to = 2029;
  });
  refused([](RiskSettings& s) { s.parental_mix[2] = GlidePath::fixed(AssetMix{0.5, 0.4, 0}); });
}

}  // namespace
}  // namespace zor::risk

namespace zor::risk {
namespace {

// A path whose balances overflow a single is refused as the report refuses
// a plan: the child and what was being stored, and which path.
TEST(RiskFigures, APathThatOverflowsIsNamed) {
  MarketData data = built_in_market_data();
  data.capital_markets.outlook[kStocks].expected_return_percent = 9000;
  RiskSettings settings;
  settings.paths = 40;
  settings.market_data = &data;
  settings.market.mean_source = MeanSource::capital_markets;
  settings.parental_mix.fill(GlidePath::fixed(AssetMix{1, 0, 0}));
  settings.solve_deposits = false;
  Plan plan;
  plan.children = {zortest::plain_child("ANNA", "2060", 20000, 4, 3000, 30)};
  for (const int workers : {1, 3}) {
    settings.workers = workers;
    try {
      run_risk(plan, kToday, settings);
      ADD_FAILURE() << "no overflow";
    } catch (const RunError& e) {
      EXPECT_EQ(std::string(e.what()).rfind("market path 0: Child 1 (ANNA): Overflow in the parental", 0), 0u)
          << e.what();
    }
  }
}

}  // namespace
}  // namespace zor::risk
