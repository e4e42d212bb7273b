/*
 * Checks that a run of market paths split among workers gives totals that don't depend on how many
 * workers share it. A small path function grows a deposit at each path's rates and adds to two
 * kinds of totals: one compared as a whole, one compared by the bits of its sums. Runs with one,
 * two and eight workers are set against each other and against a plain loop over the paths.
 * Further tests cover which failure reaches the caller when paths throw, and how the number of
 * workers is chosen.
 */
#include "risk/path_driver.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <vector>

#include "risk/path_statistics.h"
#include "risk/quantile_sketch.h"

namespace zor::risk {
namespace {

// Children count from 1, so slot 0 stays as constructed. The second child copies the first and
// differs just in its first school year, 15 instead of 10.
FamilyMarketPlan two_children() {
  FamilyMarketPlan plan;
  plan.number_of_children = 2;
  plan.child[1].parental_growth_rate = 6;
  plan.child[1].student_growth_rate = 4;
  plan.child[1].inflation_rate = 0.05f;
  plan.child[1].first_school_year = 10;
  plan.child[2] = plan.child[1];
  plan.child[2].first_school_year = 15;
  return plan;
}

// What the test paths add up: per child the percentiles of a deposit grown
// to each year, a count of paths that end above the plan's growth, and
// ordered means.
struct Exact {
  // One flat table indexed by child * kPlanYearSlots + year; the three rows leave row 0 unused
  // because children start at 1.
  std::vector<QuantileSketch> grown = std::vector<QuantileSketch>(3 * kPlanYearSlots);
  SuccessCount above;
  std::uint64_t paths_seen = 0;
  void merge(const Exact& other) {
    for (std::size_t i = 0; i < grown.size(); ++i) grown[i].merge(other.grown[i]);
    above.merge(other.above);
    paths_seen += other.paths_seen;
  }
  bool operator==(const Exact&) const = default;
};

struct Ordered {
  std::vector<Mean> grown = std::vector<Mean>(3);
  // Floating-point addition is not associative, so the order of merging can change the last bits;
  // `later` must hold the paths that follow those already here.
  void merge(const Ordered& later) {
    for (std::size_t i = 0; i < grown.size(); ++i) grown[i].merge(later.grown[i]);
  }
  bool operator==(const Ordered& other) const {
    for (std::size_t i = 0; i < grown.size(); ++i) {
      // The bits of the sums, not merely their values.
      const double a = grown[i].sum(), b = other.grown[i].sum();
      if (std::memcmp(&a, &b, sizeof a) != 0 || grown[i].count() != other.grown[i].count()) return false;
    }
    return true;
  }
};

struct GrowDeposit {
  void operator()(std::uint64_t, const RateSchedule& rates, Exact& exact, Ordered& ordered) const {
    for (int c = 1; c <= 2; ++c) {
      double balance = 1000;
      for (int y = 1; y <= kLastPlanYear; ++y) {
        balance *= 1 + rates.child[c].parental_growth_rate[y] / 100.0;
        exact.grown[static_cast<std::size_t>(c * kPlanYearSlots + y)].add(balance);
      }
      ordered.grown[static_cast<std::size_t>(c)].add(balance);
      // 1.06 is the 6 percent parental growth rate of two_children(), so changing that rate there
      // moves this threshold off the plan's growth.
      if (c == 1) exact.above.add(balance > 1000 * std::pow(1.06, kLastPlanYear));
    }
    ++exact.paths_seen;
  }
};

PathTotals<Exact, Ordered> run(const MarketPaths& market, std::uint64_t paths, int workers,
                               std::uint64_t chunk = 16) {
  return run_paths(market, paths, DriverSettings{workers, chunk}, Exact{}, Ordered{}, GrowDeposit{});
}

TEST(PathDriver, SameSeedSameBitsWithOneTwoAndEightWorkers) {
  for (const MarketMode mode : {MarketMode::lognormal, MarketMode::historical}) {
    MarketSettings settings;
    settings.mode = mode;
    settings.seed = 12345;
    const MarketPaths market(two_children(), settings);
    // 3001 is no multiple of the chunk of 16: 187 chunks take 2992 paths and the last one holds 9,
    // so a short final chunk is covered too.
    const auto one = run(market, 3001, 1);
    ASSERT_EQ(one.exact.paths_seen, 3001u);
    EXPECT_EQ(one.ordered.grown[1].count(), 3001u);
    for (const int workers : {2, 8}) {
      const auto many = run(market, 3001, workers);
      EXPECT_TRUE(many.exact == one.exact) << workers;
      EXPECT_TRUE(many.ordered == one.ordered) << workers;
      EXPECT_EQ(many.exact.grown[kPlanYearSlots + 51].percentile(5), one.exact.grown[kPlanYearSlots + 51].percentile(5));
    }
    // Another seed must change both totals; otherwise the equalities above would also hold for
    // totals that ignore the rates.
    settings.seed = 12346;
    const auto other = run(MarketPaths(two_children(), settings), 3001, 8);
    EXPECT_FALSE(other.exact == one.exact);
    EXPECT_FALSE(other.ordered == one.ordered);
  }
}

// The driver gives each path the rates fill gives it, and the totals are
// those of running the paths one after another.
TEST(PathDriver, TotalsAreThoseOfThePathsInOrder) {
  const MarketPaths market(two_children(), MarketSettings{});
  Exact exact;
  Ordered chunked;
  Ordered part;
  RateSchedule rates;
  const std::uint64_t chunk = 16;
  for (std::uint64_t path = 0; path < 1000; ++path) {
    market.fill(path, rates);
    GrowDeposit{}(path, rates, exact, part);
    // The sums are built as the driver's chunks are: 16 paths into a fresh part, then a merge.
    // Adding all 1000 paths straight into one total could round differently. The second condition
    // merges the last 8 paths, since 62 chunks end at 992.
    if ((path + 1) % chunk == 0 || path + 1 == 1000) {
      chunked.merge(part);
      part = Ordered{};
    }
  }
  const auto totals = run(market, 1000, 8, chunk);
  EXPECT_TRUE(totals.exact == exact);
  EXPECT_TRUE(totals.ordered == chunked);
  EXPECT_EQ(run(market, 0, 8).exact.paths_seen, 0u);
}

// Every path from first_failure on throws, so with several workers more than one chunk can fail in
// the same run.
struct FailFrom {
  std::uint64_t first_failure;
  void operator()(std::uint64_t path, const RateSchedule&, Exact& exact, Ordered&) const {
    if (path >= first_failure) throw std::runtime_error("path " + std::to_string(path));
    ++exact.paths_seen;
  }
};

TEST(PathDriver, AFailingPathStopsTheRunWithTheFirstFailureInPathOrder) {
  const MarketPaths market(two_children(), MarketSettings{});
  for (const int workers : {1, 3, 8}) {
    try {
      // With chunks of 8, path 337 is the second path of the chunk 336 to 343. Another worker may
      // meet path 344 first, at the start of the next chunk, yet the error that comes out must
      // still name 337.
      run_paths(market, 100000, DriverSettings{workers, 8}, Exact{}, Ordered{}, FailFrom{337});
      ADD_FAILURE() << "no failure with " << workers << " workers";
    } catch (const std::runtime_error& error) {
      EXPECT_STREQ(error.what(), "path 337") << workers;
    }
  }
}

TEST(PathDriver, WorkerCountFollowsTheSettingAndTheChunks) {
  EXPECT_EQ(worker_count(DriverSettings{3, 16, 2}, 100), 3);  // as set, whatever the cap
  EXPECT_EQ(worker_count(DriverSettings{8, 16}, 2), 2);        // no more than the chunks
  // No paths means no chunks, but the count stays at least 1.
  EXPECT_EQ(worker_count(DriverSettings{8, 16}, 0), 1);
  // hardware_concurrency() may return 0 when the number is unknown, hence the floor of 1.
  const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  EXPECT_EQ(worker_count(DriverSettings{0, 16, 1000}, 1000), cores);
  EXPECT_EQ(worker_count(DriverSettings{0, 16, 1}, 1000), 1);
  // With 0 workers set, the count follows the cores up to the cap, which is 8 when left at its
  // default.
  EXPECT_EQ(worker_count(DriverSettings{0, 16}, 1000), std::min(cores, 8));
}

}  // namespace
}  // namespace zor::risk
