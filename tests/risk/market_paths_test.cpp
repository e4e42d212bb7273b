/*
 * Tests the random yearly growth and cost inflation rates that MarketPaths makes from a family's
 * plan, the settings and the market data. A test builds a plan with child_plan and family,
 * constructs MarketPaths from it, and lets fill or draw write the rates for one path number after
 * another. The statistical tests work out the expected law on their own, from the volatilities and
 * correlations, and hold the sample against it within a few standard errors. Seeds and path
 * numbers are fixed, so a run sees the same sample each time. Other tests compare rates exactly,
 * between vector forms or with rows of the history, or check which inputs are refused.
 */
#include "risk/market_paths.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <stdexcept>
#include <vector>

#include "base/stored_numbers.h"

namespace zor::risk {
namespace {

// Shares are fractions in the order stocks, bonds, cash, and each mix adds up to 1. The
// single-asset mixes let a test read one asset's return directly from an account's rate.
const AssetMix kAllStocks{1, 0, 0};
const AssetMix kAllBonds{0, 1, 0};
const AssetMix kAllCash{0, 0, 1};
const AssetMix kSixtyForty{0.6, 0.4, 0};

// The units differ: the growth rates are in percent (6.0f is 6 %), but inflation is a fraction
// (0.05f is 5 %). The mixes and the last plan year keep their defaults until a test sets them.
ChildMarketPlan child_plan(float parental, float student, float inflation, int first_school_year) {
  ChildMarketPlan child;
  child.parental_growth_rate = parental;
  child.student_growth_rate = student;
  child.inflation_rate = inflation;
  child.first_school_year = first_school_year;
  return child;
}

// Children are numbered from 1, so the count is raised before it is used as the index and slot 0
// stays unused. This relies on a new plan starting with no children.
FamilyMarketPlan family(std::initializer_list<ChildMarketPlan> children) {
  FamilyMarketPlan plan;
  for (const ChildMarketPlan& child : children) plan.child[++plan.number_of_children] = child;
  return plan;
}

// Phi(z), for the tests' closed forms.
double normal_cdf(double z) { return 0.5 * std::erfc(-z / std::sqrt(2.0)); }

// The volatility (fraction) of a mix, from the data, as the test reads it.
double mix_volatility(const AssetMix& mix, const MarketData& data) {
  // Reads the outlook volatilities, not the history set, so the closed forms hold only for paths
  // whose settings draw from the outlook.
  const auto& assets = data.capital_markets.outlook;
  const auto w = mix.shares();
  double variance = 0;
  for (int j = 0; j < kAssetClasses; ++j) {
    for (int k = 0; k < kAssetClasses; ++k) {
      // Each pair of assets adds both weights times both volatilities times their correlation.
      // Dividing by 1e4 turns the product of two percents into fractions: 20 % and 10 % give 200 /
      // 1e4 = 0.02, which is 0.2 x 0.1.
      variance += w[j] * w[k] * assets[j].volatility_percent * assets[k].volatility_percent / 1e4 *
                  data.assumptions.correlation[j][k];
    }
  }
  return std::sqrt(variance);
}

// sigma and mu of ln(1 + r) for a mean m and volatility s (fractions).
std::pair<double, double> log_moments(double m, double s) {
  // Matches a lognormal to the wanted mean and volatility. Taking half the variance off ln(1 + m)
  // makes the mean of 1 + r come out as exactly 1 + m. For m = 0.06 and s = 0.10 the variance is
  // ln(1 + 0.01 / 1.1236), about 0.00886, so sigma is about 0.094 and mu about 0.0538. Sigma comes
  // first in the pair.
  const double variance = std::log(1 + s * s / ((1 + m) * (1 + m)));
  return {std::sqrt(variance), std::log(1 + m) - variance / 2};
}

TEST(MarketPaths, ZeroVolatilityGivesThePlansConstantRatesBitForBit) {
  MarketData still = built_in_market_data();
  // Both sets are cleared, so the result does not depend on which of them the settings select.
  // Cost inflation has a volatility of its own and is cleared separately below.
  for (auto* set : {&still.capital_markets.outlook, &still.capital_markets.history}) {
    for (AssetAssumption& asset : *set) asset.volatility_percent = 0;
  }
  still.assumptions.cost_inflation_volatility_percent = 0;
  // The third child brings in the unusual values: negative growth, falling costs, a first school
  // year before year 1 and a plan that ends in year 12.
  ChildMarketPlan third = child_plan(-3.3f, 0.1f, -0.02f, -1);
  third.student_mix = GlidePath::fixed(kAllCash);
  third.last_plan_year = 12;
  const FamilyMarketPlan plan =
      family({child_plan(6.1f, 4.7f, 0.043f, 9), child_plan(7.77f, 5.0f, 0.05f, 20), third});
  const MarketPaths paths(plan, MarketSettings{}, still);
  RateSchedule rates;
  for (std::uint64_t path = 0; path < 200; ++path) {
    paths.fill(path, rates);
    for (int c = 1; c <= plan.number_of_children; ++c) {
      // Runs over year 0 and over the years after the third child's last plan year too; those
      // slots must also hold the plan's rate.
      for (int y = 0; y <= kLastPlanYear; ++y) {
        ASSERT_EQ(rates.child[c].parental_growth_rate[y], plan.child[c].parental_growth_rate) << c << " " << y;
        ASSERT_EQ(rates.child[c].student_growth_rate[y], plan.child[c].student_growth_rate) << c << " " << y;
        ASSERT_EQ(rates.child[c].inflation_rate[y], plan.child[c].inflation_rate) << c << " " << y;
      }
    }
    ASSERT_EQ(rates, paths.plan_rates());
  }
  // With the built-in volatilities the same plan's rates move.
  const MarketPaths moving(plan, MarketSettings{});
  // The counter-check: without it, a fill that ignored the market and copied the plan's rates
  // would pass the loop above.
  moving.fill(0, rates);
  EXPECT_NE(rates, paths.plan_rates());
}

// A single deposit grown n years on each path: the product of (1 + r).
struct GrowthSample {
  // Entry k of both vectors comes from path k.
  std::vector<double> parental, inflation;
};

GrowthSample grow(const MarketPaths& paths, int c, int years, std::uint64_t count) {
  GrowthSample sample;
  RateSchedule rates;
  for (std::uint64_t path = 0; path < count; ++path) {
    paths.fill(path, rates);
    double parental = 1;
    double inflation = 1;
    for (int y = 1; y <= years; ++y) {
      // The growth rate is a percent and is divided by 100; the inflation rate below is already a
      // fraction. Both are widened to double first, so the product does not gather
      // single-precision rounding over the years.
      parental *= 1 + static_cast<double>(rates.child[c].parental_growth_rate[y]) / 100;
      inflation *= 1 + static_cast<double>(rates.child[c].inflation_rate[y]);
    }
    sample.parental.push_back(parental);
    sample.inflation.push_back(inflation);
  }
  return sample;
}

std::pair<double, double> mean_and_standard_error(const std::vector<double>& values) {
  double sum = 0;
  for (const double v : values) sum += v;
  const double mean = sum / static_cast<double>(values.size());
  double squares = 0;
  for (const double v : values) squares += (v - mean) * (v - mean);
  const double n = static_cast<double>(values.size());
  // Dividing by n - 1 gives the sample variance, and dividing by n again the variance of the mean.
  // At least two values are needed, or the first divisor is zero.
  return {mean, std::sqrt(squares / (n - 1) / n)};
}

// The share of values below `level` against the lognormal's probability,
// within three binomial standard errors.
void expect_share_below(const std::vector<double>& values, double level, double log_mean, double log_sd) {
  double below = 0;
  for (const double v : values) below += v < level;
  const double n = static_cast<double>(values.size());
  // A lognormal value lies below the level exactly when its logarithm lies below ln(level), so the
  // normal distribution gives the probability. With p = 0.05 and 100000 values the standard error
  // is about 0.00069 and the allowed gap about 0.0021.
  const double p = normal_cdf((std::log(level) - log_mean) / log_sd);
  EXPECT_NEAR(below / n, p, 3 * std::sqrt(p * (1 - p) / n)) << "level " << level;
}

TEST(MarketPaths, SingleDepositMeanMatchesTheClosedFormAndItsLowSharesTheLognormal) {
  const int n = 18;
  const std::uint64_t count = 100000;
  const MarketData& data = built_in_market_data();
  ChildMarketPlan child = child_plan(6.0f, 4.0f, 0.05f, 30);
  // A fixed mix gives every year the same volatility, so the sums over n years reduce to n times
  // mu and sigma times the root of n.
  child.parental_mix = GlidePath::fixed(kSixtyForty);
  const MarketPaths paths(family({child}), MarketSettings{}, data);
  const GrowthSample sample = grow(paths, 1, n, count);

  const auto [mean, error] = mean_and_standard_error(sample.parental);
  // The years are independent, so the mean of the product is the product of the means: 1.06 to the
  // 18th, about 2.854, whatever the volatility.
  EXPECT_NEAR(mean, std::pow(1.06, n), 3 * error);
  const auto [sigma, mu] = log_moments(0.06, mix_volatility(kSixtyForty, data));
  // These are the normal points with 5, 25, 50 and 90 percent of the values below them. Each level
  // is built from z, and expect_share_below turns it back into z to find the expected share.
  for (const double z : {-1.6449, -0.6745, 0.0, 1.2816}) {
    expect_share_below(sample.parental, std::exp(n * mu + z * sigma * std::sqrt(n)), n * mu, sigma * std::sqrt(n));
  }
  const auto [inflation_mean, inflation_error] = mean_and_standard_error(sample.inflation);
  EXPECT_NEAR(inflation_mean, std::pow(1.05, n), 3 * inflation_error);
  // The 0.02 is the cost inflation volatility as a fraction, written out here and not read from
  // the data, so it has to agree with the built-in assumption.
  const auto [inflation_sigma, inflation_mu] = log_moments(0.05, 0.02);
  // The level is the mean, not the median. A lognormal leans to the right, so slightly more than
  // half the paths fall below it: the probability is the normal one at sigma x root n / 2, about
  // 0.516 here.
  expect_share_below(sample.inflation, std::pow(1.05, n), n * inflation_mu, inflation_sigma * std::sqrt(n));
}

// Along a glide path each year has its own volatility: ln of the product is
// normal with the sum of the years' means and variances.
TEST(MarketPaths, GlidePathDepositFollowsTheSumOfTheYearsLaws) {
  // Fourteen years run past the first school year, 12, so the sums take in mixes from before, at
  // and after the start of school.
  const int n = 14;
  const MarketData& data = built_in_market_data();
  const ChildMarketPlan child = child_plan(5.5f, 4.0f, 0.03f, 12);  // default glide path, school in year 12
  const MarketPaths paths(family({child}), MarketSettings{}, data);
  const GrowthSample sample = grow(paths, 1, n, 100000);
  double log_mean = 0;
  double log_variance = 0;
  for (int y = 1; y <= n; ++y) {
    const auto [sigma, mu] = log_moments(0.055, mix_volatility(mix_in_year(default_glide_path(), y, 12), data));
    log_mean += mu;
    log_variance += sigma * sigma;
    // Compares each year's sigma directly, almost to the last bit. A wrong mix in a single year
    // shows up here, where the sampled totals below could hide it.
    EXPECT_NEAR(paths.law(1, y, Account::parental).sigma, sigma, 1e-15) << y;
  }
  const auto [mean, error] = mean_and_standard_error(sample.parental);
  EXPECT_NEAR(mean, std::pow(1.055, n), 3 * error);
  for (const double z : {-1.2816, 0.0, 0.6745}) {
    expect_share_below(sample.parental, std::exp(log_mean + z * std::sqrt(log_variance)), log_mean,
                       std::sqrt(log_variance));
  }
}

TEST(MarketPaths, CapitalMarketMeansTakeTheMixOfTheExpectedReturns) {
  ChildMarketPlan child = child_plan(9.0f, 4.0f, 0.05f, 30);
  child.parental_mix = GlidePath::fixed(kSixtyForty);
  MarketSettings settings;
  settings.mean_source = MeanSource::capital_markets;
  const MarketPaths paths(family({child}), settings);
  // The expected returns of stocks and bonds weighted by the mix: 3.18 + 1.76 = 4.94 %. The plan's
  // own rate is 9 %, far enough away that a law still using it would fail.
  const double expected = 0.6 * 5.3 + 0.4 * 4.4;
  EXPECT_NEAR(paths.law(1, 1, Account::parental).mean_percent, expected, 1e-12);
  const GrowthSample sample = grow(paths, 1, 1, 200000);
  const auto [mean, error] = mean_and_standard_error(sample.parental);
  EXPECT_NEAR(mean, 1 + expected / 100, 3 * error);
}

// The normals behind the accounts' returns, recovered from the rates, are
// correlated as the assumptions say.
TEST(MarketPaths, FactorsAreCorrelatedAsTheAssumptionsSay) {
  const MarketData& data = built_in_market_data();
  ChildMarketPlan first = child_plan(6.0f, 5.0f, 0.04f, 40);
  // Each account holds one asset class, so its return depends on one factor alone: stocks and
  // bonds come from the first child, cash from the second child's parental account, and cost
  // inflation from the first child's rate.
  first.parental_mix = GlidePath::fixed(kAllStocks);
  first.student_mix = GlidePath::fixed(kAllBonds);
  ChildMarketPlan second = child_plan(4.0f, 5.0f, 0.04f, 40);
  second.parental_mix = GlidePath::fixed(kAllCash);
  const MarketPaths paths(family({first, second}), MarketSettings{}, data);
  const auto& outlook = data.capital_markets.outlook;
  // The order must be that of the rows of the correlation table, and the same as in the array of
  // observed values below, because all three are indexed by the same factor number.
  const std::pair<double, double> laws[kFactors] = {
      log_moments(0.06, outlook[kStocks].volatility_percent / 100),
      log_moments(0.05, outlook[kBonds].volatility_percent / 100),
      log_moments(0.04, outlook[kCash].volatility_percent / 100),
      log_moments(0.04, data.assumptions.cost_inflation_volatility_percent / 100)};
  const int years = 5;
  const std::uint64_t count = 20000;
  std::vector<std::array<double, kFactors>> z;
  RateSchedule rates;
  for (std::uint64_t path = 0; path < count; ++path) {
    paths.fill(path, rates);
    for (int y = 1; y <= years; ++y) {
      const double ones[kFactors] = {1 + rates.child[1].parental_growth_rate[y] / 100.0,
                                     1 + rates.child[1].student_growth_rate[y] / 100.0,
                                     1 + rates.child[2].parental_growth_rate[y] / 100.0,
                                     1 + static_cast<double>(rates.child[1].inflation_rate[y])};
      std::array<double, kFactors> normals;
      // Undoes the lognormal step: the logarithm less mu (second), divided by sigma (first), gives
      // back the standard normal that was drawn.
      for (int f = 0; f < kFactors; ++f) normals[f] = (std::log(ones[f]) - laws[f].second) / laws[f].first;
      z.push_back(normals);
    }
  }
  const double n = static_cast<double>(z.size());
  for (int i = 0; i < kFactors; ++i) {
    double mean = 0, square = 0;
    for (const auto& v : z) mean += v[i], square += v[i] * v[i];
    // With 20000 paths of 5 years n is 100000, so the mean may be off by about 0.013 and the mean
    // square, whose variance is 2 / n, by about 0.018.
    EXPECT_NEAR(mean / n, 0.0, 4 / std::sqrt(n)) << i;
    EXPECT_NEAR(square / n, 1.0, 4 * std::sqrt(2 / n)) << i;
    for (int j = i + 1; j < kFactors; ++j) {
      double product = 0;
      for (const auto& v : z) product += v[i] * v[j];
      const double rho = data.assumptions.correlation[i][j];
      // The first term shrinks to nothing as rho nears 1, but the mean of the products keeps a
      // standard error of root((1 + rho x rho) / n). The extra 0.005 keeps the band wide enough
      // for strongly correlated pairs.
      EXPECT_NEAR(product / n, rho, 4 * (1 - rho * rho) / std::sqrt(n) + 0.005) << i << "," << j;
    }
  }
}

TEST(MarketPaths, ReturnsNeverReachMinus100PercentEvenWithHugeVolatility) {
  MarketData wild = built_in_market_data();
  wild.capital_markets.outlook[kStocks].volatility_percent = 150;
  ChildMarketPlan child = child_plan(2.0f, 2.0f, 0.03f, 40);
  child.parental_mix = GlidePath::fixed(kAllStocks);
  const MarketPaths paths(family({child}), MarketSettings{}, wild);
  RateSchedule rates;
  float lowest = 0;
  for (std::uint64_t path = 0; path < 20000; ++path) {
    paths.fill(path, rates);
    for (int y = 1; y <= kLastPlanYear; ++y) lowest = std::min(lowest, rates.child[1].parental_growth_rate[y]);
  }
  EXPECT_GT(lowest, -100.0f);
  // Shows that the huge volatility really took effect; otherwise the check above would prove
  // little. At 150 % volatility and a 2 % mean, about one year in twenty loses more than 90 %.
  EXPECT_LT(lowest, -90.0f);
}

TEST(MarketPaths, AYearsDrawsDependOnlyOnSeedPathAndYear) {
  ChildMarketPlan long_child = child_plan(6.0f, 5.0f, 0.04f, 20);
  ChildMarketPlan short_child = long_child;
  // Only the last plan year differs, so any change in years 1 to 10 would mean that the draws
  // depend on the length of the plan.
  short_child.last_plan_year = 10;
  const MarketPaths whole(family({long_child}), MarketSettings{});
  const MarketPaths shorter(family({short_child}), MarketSettings{});
  const MarketPaths with_sibling(family({long_child, child_plan(3.0f, 3.0f, 0.02f, 5)}), MarketSettings{});
  RateSchedule a, b, c;
  for (std::uint64_t path : {0u, 1u, 999u}) {
    whole.fill(path, a);
    shorter.fill(path, b);
    with_sibling.fill(path, c);
    EXPECT_EQ(a.child[1], c.child[1]);  // a sibling does not change the market
    for (int y = 1; y <= kLastPlanYear; ++y) {
      if (y <= 10) {
        EXPECT_EQ(b.child[1].parental_growth_rate[y], a.child[1].parental_growth_rate[y]);
        EXPECT_EQ(b.child[1].inflation_rate[y], a.child[1].inflation_rate[y]);
      } else {
        EXPECT_EQ(b.child[1].parental_growth_rate[y], 6.0f);  // not drawn: the plan's rate
        EXPECT_EQ(b.child[1].inflation_rate[y], 0.04f);
      }
    }
  }
  // Another seed or another path gives other rates.
  MarketSettings other_seed;
  other_seed.seed = 2;
  MarketPaths(family({long_child}), other_seed).fill(0, b);
  whole.fill(0, a);
  EXPECT_NE(a, b);
  whole.fill(1, b);
  EXPECT_NE(a, b);
}

// A path's exps and rates are the same bits in every form: exps in pairs
// and rates one by one in the baseline form and, where the processor has
// AVX2, four at a time (and the draws' own choice, processor_form()), over plans whose number of factors leaves 0
// to 3 over a group of four, with glide paths that change every year, a
// wild volatility, and none. The pairs are portable_exp of each exponent
// (tested on its own), so every form is the one-by-one exp.
TEST(MarketPaths, EveryFormOfAPathsExpsAndRatesGivesTheSameBits) {
  MarketData wild = built_in_market_data();
  wild.capital_markets.outlook[kStocks].volatility_percent = 400;
  MarketData calm = built_in_market_data();
  for (auto& asset : calm.capital_markets.outlook) asset.volatility_percent = 0;
  calm.assumptions.cost_inflation_volatility_percent = 0;
  std::vector<FamilyMarketPlan> plans;
  for (int children = 1; children <= 7; ++children) {
    FamilyMarketPlan plan;
    for (int c = 1; c <= children; ++c) {
      plan.child[c] = child_plan(6.0f - 0.5f * static_cast<float>(c), 5.0f, 0.04f + 0.002f * static_cast<float>(c),
                                 3 + 5 * (c - 1));
      // The plans end in years 15, 21 and so on up to 9 + 42 = 51 for the seventh child, the
      // highest year the constructor accepts. Different lengths make the number of factors vary
      // between plans.
      plan.child[c].last_plan_year = 9 + 6 * c;
      if (c % 2 == 0) plan.child[c].student_mix = GlidePath::fixed(kSixtyForty);
    }
    plan.number_of_children = children;
    plans.push_back(plan);
  }
  struct Case {
    FamilyMarketPlan plan;
    // Held by address, so wild and calm must outlive the cases. The address also serves to
    // recognise the calm case further down.
    const MarketData* data;
  };
  std::vector<Case> cases;
  for (const FamilyMarketPlan& plan : plans) cases.push_back({plan, &built_in_market_data()});
  cases.push_back({plans[2], &wild});
  cases.push_back({plans[6], &calm});
  std::set<std::size_t> leftovers;
  for (const Case& c : cases) {
    const MarketPaths paths(c.plan, MarketSettings{}, *c.data);
    for (std::uint64_t path = 0; path < 300; ++path) {
      const std::vector<double> pairs = paths.factor_exps(path, VectorForm::baseline);
      ASSERT_FALSE(pairs.empty());
      leftovers.insert(pairs.size() % 4);
      std::vector<VectorForm> others = {processor_form()};
      if (form_available(VectorForm::avx2)) others.push_back(VectorForm::avx2);
      MarketPaths::SlotValues pair_rates;
      // Slots that draw does not write keep this marker in both arrays, so a form that writes too
      // many or too few slots differs from the baseline.
      pair_rates.fill(-7.0f);
      paths.draw(path, pair_rates, VectorForm::baseline);
      for (const VectorForm form : others) {
        const std::vector<double> e = paths.factor_exps(path, form);
        ASSERT_EQ(e.size(), pairs.size());
        for (std::size_t k = 0; k < e.size(); ++k) {
          // Compares bit patterns because == would take 0.0 and -0.0 as equal and would call two
          // identical NaNs different.
          ASSERT_EQ(std::bit_cast<std::uint64_t>(e[k]), std::bit_cast<std::uint64_t>(pairs[k]))
              << "form " << static_cast<int>(form) << ", path " << path << ", factor " << k;
        }
        MarketPaths::SlotValues rates;
        rates.fill(-7.0f);
        if (form == processor_form()) {
          paths.draw(path, rates);
        } else {
          paths.draw(path, rates, form);
        }
        for (std::size_t k = 0; k < rates.size(); ++k) {
          ASSERT_EQ(std::bit_cast<std::uint32_t>(rates[k]), std::bit_cast<std::uint32_t>(pair_rates[k]))
              << "form " << static_cast<int>(form) << ", path " << path << ", rate " << k;
        }
      }
    }
    if (c.data == &calm) {
      // With no volatility the exponent is zero and its exp exactly 1, so the factor itself must
      // carry no part of the mean rate.
      for (const double e : paths.factor_exps(0, processor_form())) EXPECT_EQ(e, 1.0);
    }
  }
  EXPECT_EQ(leftovers.size(), 4u);  // every remainder of a group of four was among them
  if (!form_available(VectorForm::avx2)) {
    std::printf("this processor or build has no AVX2 form: the four-lane form not run\n");
    // A form the build or the processor lacks is refused, not run.
    MarketPaths::SlotValues rates;
    const MarketPaths paths(plans[0], MarketSettings{}, built_in_market_data());
    EXPECT_THROW(paths.draw(0, rates, VectorForm::avx2), std::logic_error);
    EXPECT_THROW(paths.factor_exps(0, VectorForm::avx2), std::logic_error);
  }
}

TEST(MarketPaths, RefusesPlansAndSettingsOutOfRange) {
  // Exactly -100 %, and -1.0 for inflation below, are the limits themselves, so the checks must
  // exclude them. Likewise 52 is the first last plan year that is too high.
  ChildMarketPlan bad_rate = child_plan(-100.0f, 5.0f, 0.04f, 20);
  ChildMarketPlan bad_inflation = child_plan(5.0f, 5.0f, -1.0f, 20);
  ChildMarketPlan bad_year = child_plan(5.0f, 5.0f, 0.04f, 20);
  bad_year.last_plan_year = 52;
  ChildMarketPlan bad_mix = child_plan(5.0f, 5.0f, 0.04f, 20);
  // Only the final mix of the student account is changed, so the message has to name both the
  // account and the mix.
  bad_mix.student_mix.final.cash = 0.5;
  // Costs falling 90 % a year are accepted in the default mode, as the last line of the test
  // confirms. Historical mode adds each row's distance from the mean inflation, so a row 10 points
  // or more below the mean takes the rate to -100 % or lower.
  ChildMarketPlan deflation = child_plan(5.0f, 5.0f, -0.9f, 20);
  MarketSettings historical;
  historical.mode = MarketMode::historical;
  MarketSettings no_block = historical;
  no_block.block_years = 0;
  const ChildMarketPlan good = child_plan(5.0f, 5.0f, 0.04f, 20);
  FamilyMarketPlan eight;
  eight.number_of_children = 8;
  const struct {
    FamilyMarketPlan plan;
    MarketSettings settings;
    const char* message;
  } cases[] = {
      {family({good, bad_rate}), {}, "child 2: a growth rate must be above -100 %"},
      {family({bad_inflation}), {}, "child 1: cost inflation must be above -100 %"},
      {family({bad_year}), {}, "child 1: the last plan year must be 0 to 51"},
      {family({bad_mix}), {}, "child 1, student account (final mix): the shares"},
      {family({deflation}), historical, "child 1: cost inflation would fall to -100 % or less"},
      {family({good}), no_block, "the block length must be 1 year or more"},
      {eight, {}, "a plan has 0 to 7 children"},
  };
  for (const auto& c : cases) {
    try {
      MarketPaths paths(c.plan, c.settings);
      // Reached only when the constructor accepts the plan; without this line such a case would
      // pass unnoticed.
      ADD_FAILURE() << c.message;
    } catch (const std::invalid_argument& error) {
      EXPECT_THAT(error.what(), ::testing::HasSubstr(c.message));
    }
  }
  EXPECT_NO_THROW(MarketPaths(family({deflation}), MarketSettings{}));
}

// Historical mode: every drawn year is a row of the history (returns as the
// mix takes them, cost inflation shifted by a fixed spread), and the years
// of a block follow one another, wrapping from the last year to the first.
TEST(MarketPaths, HistoricalYearsAreRowsOfTheFileInConsecutiveBlocks) {
  const MarketData& data = built_in_market_data();
  const auto& history = data.history;
  double cpi_mean = 0;
  // The history's inflation is in percent, so the distance from this mean is divided by 100 before
  // it joins the plan's fraction.
  for (const HistoricalYear& year : history) cpi_mean += year.inflation;
  cpi_mean /= static_cast<double>(history.size());
  const float inflation = 0.05f;
  std::map<std::pair<float, float>, int> row_of;  // (stocks, bonds) as stored
  for (std::size_t r = 0; r < history.size(); ++r) {
    // The keys are rounded to single precision just as the rates are stored, since the lookup
    // below needs exact equality.
    row_of[{store_single(history[r].stocks), store_single(history[r].bonds)}] = static_cast<int>(r);
  }
  // Two years with the same pair of returns would share one key, and a drawn rate could no longer
  // be traced to a single row.
  ASSERT_EQ(row_of.size(), history.size());

  ChildMarketPlan first = child_plan(6.0f, 5.0f, inflation, 40);
  first.parental_mix = GlidePath::fixed(kAllStocks);
  first.student_mix = GlidePath::fixed(kAllBonds);
  ChildMarketPlan second = child_plan(6.0f, 5.0f, 0.03f, 40);
  second.parental_mix = GlidePath::fixed(kAllCash);
  second.student_mix = GlidePath::fixed(kSixtyForty);
  for (const int block : {5, 3, 1}) {
    MarketSettings settings;
    settings.mode = MarketMode::historical;
    settings.block_years = block;
    const MarketPaths paths(family({first, second}), settings, data);
    RateSchedule rates;
    int wraps = 0;
    std::vector<int> starts(history.size(), 0);
    double inflation_sum = 0;
    const int count = 3000;
    for (std::uint64_t path = 0; path < static_cast<std::uint64_t>(count); ++path) {
      paths.fill(path, rates);
      int previous = -1;
      for (int y = 1; y <= kLastPlanYear; ++y) {
        const auto found = row_of.find({rates.child[1].parental_growth_rate[y], rates.child[1].student_growth_rate[y]});
        ASSERT_NE(found, row_of.end()) << "path " << path << " year " << y;
        const int r = found->second;
        const HistoricalYear& row = history[static_cast<std::size_t>(r)];
        // The second child's accounts must come from the same row that the first child's pair
        // identified, which shows that one draw serves the whole family.
        ASSERT_EQ(rates.child[2].parental_growth_rate[y], store_single(row.bills));
        ASSERT_EQ(rates.child[2].student_growth_rate[y], store_single(0.6 * row.stocks + 0.4 * row.bonds));
        // The whole spread is added to the plan's rate: a row 3 points above the mean gives 0.05 +
        // 0.03 = 0.08 here and 0.06 for the second child.
        ASSERT_EQ(rates.child[1].inflation_rate[y], store_single(inflation + (row.inflation - cpi_mean) / 100));
        ASSERT_EQ(rates.child[2].inflation_rate[y], store_single(0.03f + (row.inflation - cpi_mean) / 100));
        // With blocks of 5, years 1, 6 and 11 start a block and may land on any row; the years
        // between must follow the row before. With blocks of 1 every year is a start.
        if ((y - 1) % block == 0) {
          ++starts[static_cast<std::size_t>(r)];
        } else {
          ASSERT_EQ(r, (previous + 1) % static_cast<int>(history.size())) << "path " << path << " year " << y;
          // Inside a block, row 0 can only follow the last row, so this counts the wraps.
          wraps += r == 0;
        }
        previous = r;
        inflation_sum += rates.child[1].inflation_rate[y];
      }
    }
    // Blocks of one year have no following years, so no wrap can be counted for them.
    if (block > 1) {
      EXPECT_GT(wraps, 0) << block;
    }
    // Starts must reach the last rows too, where a block has to wrap. If they stopped short, the
    // rows would not be equally likely and the spreads would not average out to zero.
    for (const int s : starts) EXPECT_GT(s, 0) << "a row never starts a block, block " << block;
    // Every row equally likely: the mean cost inflation is the plan's.
    EXPECT_NEAR(inflation_sum / (count * kLastPlanYear), inflation, 0.0008) << block;
  }
}

}  // namespace
}  // namespace zor::risk
