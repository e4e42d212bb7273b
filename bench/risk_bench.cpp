// The market paths of the risk simulation: generating 10,000 paths of rates
// (51 plan years x 7 children) on one core, next to what the same number of
// draws costs by itself (PCG numbers, normals one by one and in a path's
// block, exps) and a loop that only
// writes the constant rates; then 1,000,000 paths through the parallel
// driver with 1, 2, 4 and 8 workers, with the percentile sketches of a
// deposit grown per child and year, and the peak memory of the process
// (ZOR_BENCH_QUICK=1, as bench/run-all --quick sets it: 20,000 paths).

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "risk/market_paths.h"
#include "risk/path_driver.h"
#include "risk/path_statistics.h"
#include "risklanes/portable_math.h"
#include "risk/quantile_sketch.h"
#include "risk/random_stream.h"

namespace {

using namespace zor::risk;

constexpr std::uint64_t kPaths = 10000;

ChildMarketPlan child(int first_school_year) {
  ChildMarketPlan c;
  c.parental_growth_rate = 6;
  c.student_growth_rate = 5;
  c.inflation_rate = 0.045f;
  c.first_school_year = first_school_year;
  return c;
}

// The largest plan of bench/plans: seven children alike, in school from
// plan year 1 (so one mix for all in every year).
FamilyMarketPlan largest_plan() {
  FamilyMarketPlan plan;
  plan.number_of_children = 7;
  for (int c = 1; c <= 7; ++c) plan.child[c] = child(1);
  return plan;
}

// The costliest plan for the rates: seven children whose glide paths differ
// in every year (school 3 to 33 years away), so that no two accounts share
// a draw.
FamilyMarketPlan seven_glide_paths() {
  FamilyMarketPlan plan;
  plan.number_of_children = 7;
  for (int c = 1; c <= 7; ++c) {
    plan.child[c] = child(3 + 5 * (c - 1));
    plan.child[c].inflation_rate = 0.04f + 0.002f * static_cast<float>(c);
    plan.child[c].student_mix = GlidePath::fixed(AssetMix{0.3, 0.5, 0.2});
  }
  return plan;
}

FamilyMarketPlan two_children() {
  FamilyMarketPlan plan;
  plan.number_of_children = 2;
  plan.child[1] = child(10);
  plan.child[2] = child(15);
  plan.child[1].last_plan_year = 14;
  plan.child[2].last_plan_year = 19;
  return plan;
}

void generate(benchmark::State& state, const FamilyMarketPlan& plan, MarketMode mode) {
  MarketSettings settings;
  settings.mode = mode;
  const MarketPaths paths(plan, settings);
  RateSchedule rates;
  for (auto _ : state) {
    for (std::uint64_t path = 0; path < kPaths; ++path) {
      paths.fill(path, rates);
      benchmark::DoNotOptimize(rates);
    }
  }
  state.counters["ns_per_path"] =
      benchmark::Counter(static_cast<double>(kPaths) * 1e-9, benchmark::Counter::kIsIterationInvariantRate |
                                                               benchmark::Counter::kInvert);
}

void BM_Rates10000Paths_LargestPlan(benchmark::State& state) { generate(state, largest_plan(), MarketMode::lognormal); }
void BM_Rates10000Paths_SevenGlidePaths(benchmark::State& state) {
  generate(state, seven_glide_paths(), MarketMode::lognormal);
}
void BM_Rates10000Paths_TwoChildren(benchmark::State& state) { generate(state, two_children(), MarketMode::lognormal); }
void BM_Rates10000Paths_Historical(benchmark::State& state) {
  generate(state, seven_glide_paths(), MarketMode::historical);
}

// Baselines, each for 10,000 paths x 51 years.
void BM_Baseline_PcgNumbers(benchmark::State& state) {  // 4 per year: what the normals consume
  for (auto _ : state) {
    std::uint64_t sum = 0;
    for (std::uint64_t path = 0; path < kPaths; ++path) {
      PathStream stream(1, path);
      for (int i = 0; i < 4 * 51; ++i) sum += stream.next();
    }
    benchmark::DoNotOptimize(sum);
  }
}

void BM_Baseline_Normals(benchmark::State& state) {  // 4 per year
  for (auto _ : state) {
    double sum = 0;
    for (std::uint64_t path = 0; path < kPaths; ++path) {
      PathStream stream(1, path);
      for (int i = 0; i < 4 * 51; ++i) sum += stream.normal();
    }
    benchmark::DoNotOptimize(sum);
  }
}

void BM_Baseline_NormalsInABlock(benchmark::State& state) {  // the same normals as a path draws them
  for (auto _ : state) {
    double sum = 0;
    double block[4 * 51];
    for (std::uint64_t path = 0; path < kPaths; ++path) {
      PathStream stream(1, path);
      stream.normals(block, 4 * 51);
      for (const double z : block) sum += z;
    }
    benchmark::DoNotOptimize(sum);
  }
}

void BM_Baseline_Exps(benchmark::State& state) {  // 15 per year: the seven-glide-path plan's draws
  for (auto _ : state) {
    double sum = 0;
    double x = -0.3;
    for (std::uint64_t i = 0; i < kPaths * 51 * 15; ++i) {
      sum += portable_exp(x);
      x = x < 0.3 ? x + 1e-7 : -0.3;
    }
    benchmark::DoNotOptimize(sum);
  }
}

void BM_Baseline_ConstantRates(benchmark::State& state) {  // only the stores of 7 x 51 x 3 rates
  const MarketPaths paths(largest_plan(), MarketSettings{});
  RateSchedule rates;
  for (auto _ : state) {
    for (std::uint64_t path = 0; path < kPaths; ++path) {
      for (int c = 1; c <= 7; ++c) {
        for (int y = 1; y <= 51; ++y) {
          rates.child[c].parental_growth_rate[y] = paths.plan_rates().child[c].parental_growth_rate[y] + 0.0f;
          rates.child[c].student_growth_rate[y] = paths.plan_rates().child[c].student_growth_rate[y] + 0.0f;
          rates.child[c].inflation_rate[y] = paths.plan_rates().child[c].inflation_rate[y] + 0.0f;
        }
      }
      benchmark::DoNotOptimize(rates);
    }
  }
}

// A path as the risk report will add it up: per child and year a deposit
// grown by the path's rates into a percentile sketch (7 x 51), per child its
// end value's sketch, a chance and a mean.
struct Exact {
  std::vector<QuantileSketch> balance;
  explicit Exact(int bits = QuantileSketch::kDefaultMantissaBits) : balance(8 * 52, QuantileSketch(bits)) {}
  std::vector<SuccessCount> success = std::vector<SuccessCount>(8);
  void merge(const Exact& other) {
    for (std::size_t i = 0; i < balance.size(); ++i) balance[i].merge(other.balance[i]);
    for (std::size_t i = 0; i < success.size(); ++i) success[i].merge(other.success[i]);
  }
  std::size_t buckets() const {
    std::size_t n = 0;
    for (const QuantileSketch& s : balance) n += s.buckets_held();
    return n;
  }
};

struct Ordered {
  std::vector<Mean> end = std::vector<Mean>(8);
  void merge(const Ordered& later) {
    for (std::size_t i = 0; i < end.size(); ++i) end[i].merge(later.end[i]);
  }
};

struct GrowAndCount {
  void operator()(std::uint64_t, const RateSchedule& rates, Exact& exact, Ordered& ordered) const {
    for (int c = 1; c <= 7; ++c) {
      double balance = 0;
      for (int y = 1; y <= 51; ++y) {
        // A deposit each year, then growth, then the year's cost from year 18.
        balance = balance * (1 + rates.child[c].parental_growth_rate[y] / 100.0) + 1000;
        if (y >= 18) balance -= 4000 * (1 + rates.child[c].inflation_rate[y]);
        exact.balance[static_cast<std::size_t>(c * 52 + y)].add(balance);
      }
      exact.success[static_cast<std::size_t>(c)].add(balance >= 0);
      ordered.end[static_cast<std::size_t>(c)].add(balance);
    }
  }
};

double peak_rss_mib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024;
}

void BM_MillionPaths_Workers(benchmark::State& state) {
  const MarketPaths paths(seven_glide_paths(), MarketSettings{});
  // bench/run-all --quick: a check that it runs.
  const std::uint64_t million = std::getenv("ZOR_BENCH_QUICK") ? 20000 : 1000000;
  std::size_t buckets = 0;
  for (auto _ : state) {
    const auto totals = run_paths(paths, million, DriverSettings{static_cast<int>(state.range(0)), 256},
                                  Exact(static_cast<int>(state.range(1))), Ordered{}, GrowAndCount{});
    buckets = totals.exact.buckets();
    benchmark::DoNotOptimize(totals.ordered.end[1].mean());
  }
  state.counters["paths_per_s"] =
      benchmark::Counter(static_cast<double>(million), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["sketch_MiB_per_worker"] = static_cast<double>(buckets) * 4 / (1 << 20);
  state.counters["peak_rss_MiB"] = peak_rss_mib();
}

}  // namespace

BENCHMARK(BM_Rates10000Paths_LargestPlan)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Rates10000Paths_SevenGlidePaths)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Rates10000Paths_TwoChildren)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Rates10000Paths_Historical)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Baseline_PcgNumbers)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Baseline_Normals)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Baseline_NormalsInABlock)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Baseline_Exps)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Baseline_ConstantRates)->Unit(benchmark::kMillisecond);
// Arguments: workers, sketch mantissa bits (7: 0.39 %, 5: 1.5 %). Peak
// memory is the process's: run one case alone to read it, e.g.
// --benchmark_filter=Million.*/8/7.
BENCHMARK(BM_MillionPaths_Workers)
    ->Args({1, 7})
    ->Args({2, 7})
    ->Args({4, 7})
    ->Args({8, 7})
    ->Args({1, 5})
    ->Args({8, 5})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);
