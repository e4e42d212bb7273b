#include "risk/path_statistics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace zor::risk {
namespace {

// The nearest-rank percentiles by sorting: the value of rank
// clamp(ceil(q n / 100), 1, n).
std::vector<double> sorted_percentiles(std::vector<float> values, const std::vector<double>& q) {
  std::sort(values.begin(), values.end());
  std::vector<double> out;
  for (const double p : q) {
    const auto rank = std::clamp<std::uint64_t>(static_cast<std::uint64_t>(std::ceil(p * static_cast<double>(values.size()) / 100)), 1,
                                                values.size());
    out.push_back(static_cast<double>(values[rank - 1]));
  }
  return out;
}

// The selection gives the sorted values' percentiles, bit for bit, for
// sets of every kind: one value, a few, many equal ones (the paths paid in
// full), both signs with zeros of both signs, a narrow band that shares
// all but the last bits, the whole range of the singles, and ranks at both
// ends.
TEST(NearestRankPercentiles, AreTheSortedValuesOfTheirRanks) {
  const std::vector<double> q = {0, 5, 25, 50, 75, 95, 100};
  std::mt19937 random(18);
  std::normal_distribution<float> normal(0.0f, 1.0f);
  std::vector<std::pair<std::string, std::vector<float>>> sets;
  sets.push_back({"one value", {-3.5f}});
  sets.push_back({"two values", {7.0f, -7.0f}});
  sets.push_back({"seven values", {3, 1, 4, 1, 5, 9, 2}});
  std::vector<float> paid(10000, 0.0f);
  for (std::size_t i = 0; i < paid.size(); i += 3) paid[i] = 2.5e6f + 1e5f * normal(random);
  sets.push_back({"mostly zero", paid});
  std::vector<float> signs;
  for (int i = 0; i < 3001; ++i) signs.push_back(i % 10 == 0 ? (i % 20 ? -0.0f : 0.0f) : 1e3f * normal(random));
  sets.push_back({"both signs", signs});
  std::vector<float> band;
  for (int i = 0; i < 5000; ++i) band.push_back(std::nextafter(1e6f, 2e6f) + static_cast<float>(i % 37) * 0.0625f);
  sets.push_back({"a narrow band", band});
  std::vector<float> wide;
  std::uniform_int_distribution<std::uint32_t> bits(0, 0xffffffffu);
  while (wide.size() < 4000) {
    const float v = std::bit_cast<float>(bits(random));
    if (std::isfinite(v)) wide.push_back(v);
  }
  wide.push_back(std::numeric_limits<float>::max());
  wide.push_back(-std::numeric_limits<float>::max());
  sets.push_back({"every single", wide});
  sets.push_back({"all equal", std::vector<float>(999, 42.0f)});
  std::vector<float> zeros;
  for (int i = 0; i < 1000; ++i) zeros.push_back(i % 2 ? -0.0f : 0.0f);
  zeros.push_back(1.0f);
  zeros.push_back(-1.0f);
  sets.push_back({"zeros of both signs", zeros});
  for (const auto& [name, values] : sets) {
    std::vector<double> got(q.size());
    nearest_rank_percentiles(values, q.data(), q.size(), got.data());
    const std::vector<double> want = sorted_percentiles(values, q);
    for (std::size_t k = 0; k < q.size(); ++k) {
      // Zeros of either sign are one value, given as 0 (the sort may put
      // either first).
      if (want[k] == 0) {
        EXPECT_EQ(std::bit_cast<std::uint64_t>(got[k]), 0u) << name << " q " << q[k] << ": " << got[k];
      } else {
        EXPECT_EQ(std::bit_cast<std::uint64_t>(got[k]), std::bit_cast<std::uint64_t>(want[k]))
            << name << " q " << q[k] << ": " << got[k] << " vs " << want[k];
      }
    }
  }
  double none[2] = {1, 1};
  nearest_rank_percentiles({}, q.data(), 2, none);
  EXPECT_EQ(none[0], 0.0);
  EXPECT_EQ(none[1], 0.0);
  const double falling[] = {50, 25};
  EXPECT_THROW(nearest_rank_percentiles({1.0f}, falling, 2, none), std::invalid_argument);
  const std::vector<double> many(17, 50.0);
  std::vector<double> out(17);
  EXPECT_THROW(nearest_rank_percentiles({1.0f}, many.data(), many.size(), out.data()), std::invalid_argument);
}

// The fan's percentiles (a sketch of 9 bits kept within the range of the
// values) against the exact ones of the stored values, for the fan's kinds
// of balances: exact where every value is the same (a balance no path
// changes: 10,000 on every path is 10,000, at any size of the numbers),
// within 1 / 1025 (under 0.1 %) for two values, uniform, heavy tails,
// negatives and zeros among tiny values, and tiny where the exact one is.
TEST(BoundedPercentiles, AreExactWhereTheValuesAgreeAndWithinTheBoundElsewhere) {
  constexpr int kBits = 9;
  const std::vector<double> q = {0, 5, 25, 50, 75, 95, 100};
  std::mt19937 random(40);
  std::uniform_real_distribution<float> uniform(-2e5f, 2e5f);
  std::lognormal_distribution<float> heavy(9.0f, 2.5f);
  std::normal_distribution<float> normal(0.0f, 1.0f);
  struct Set {
    std::string name;
    std::vector<float> values;
    bool agree;
  };
  std::vector<Set> sets;
  for (const float v : {10000.0f, -0.5f, 12345.678f, 3.0e9f, 0.0f}) sets.push_back({"all " + std::to_string(v), std::vector<float>(4001, v), true});
  std::vector<float> two, flat, tails, negatives, zeros;
  for (int i = 0; i < 10001; ++i) {
    two.push_back(i % 3 ? 10000.0f : 25000.5f);
    flat.push_back(uniform(random));
    tails.push_back(heavy(random));
    negatives.push_back(-heavy(random) - 1000.0f * std::fabs(normal(random)));
    zeros.push_back(i % 4 == 0 ? 0.0f : (i % 4 == 1 ? -0.0f : (i % 4 == 2 ? 1e-4f * normal(random) : 5e4f * normal(random))));
  }
  sets.push_back({"two values", two, false});
  sets.push_back({"uniform, both signs", flat, false});
  sets.push_back({"heavy tails", tails, false});
  sets.push_back({"negatives", negatives, false});
  sets.push_back({"zeros and tiny values", zeros, false});
  for (const Set& set : sets) {
    QuantileSketch sketch(kBits);
    ValueRange range;
    // In pieces, each piece's range merged, as the workers' are.
    for (std::size_t from = 0; from < set.values.size(); from += 29) {
      const std::size_t n = std::min<std::size_t>(29, set.values.size() - from);
      sketch.add(set.values.data() + from, n);
      ValueRange piece;
      piece.add(set.values.data() + from, n);
      range.merge(piece);
    }
    std::vector<double> got(q.size());
    bounded_percentiles(sketch, range, q.data(), q.size(), got.data());
    const std::vector<double> want = sorted_percentiles(set.values, q);
    for (std::size_t k = 0; k < q.size(); ++k) {
      const double x = want[k];
      if (set.agree) {
        EXPECT_EQ(got[k], x) << set.name << " q " << q[k];
      } else if (std::fabs(x) >= QuantileSketch::kZeroBelow) {
        EXPECT_LE(std::fabs(got[k] - x), std::fabs(x) / 1025 * (1 + 1e-12)) << set.name << " q " << q[k] << ": " << got[k] << " for " << x;
      } else {
        EXPECT_LT(std::fabs(got[k]), QuantileSketch::kZeroBelow) << set.name << " q " << q[k];
      }
    }
    // The ends are the least and the largest value.
    EXPECT_EQ(got.front(), static_cast<double>(*std::min_element(set.values.begin(), set.values.end()))) << set.name;
    EXPECT_EQ(got.back(), static_cast<double>(*std::max_element(set.values.begin(), set.values.end()))) << set.name;
  }
  EXPECT_LT(QuantileSketch(kBits).relative_error(), 0.001);
  EXPECT_EQ(QuantileSketch(kBits).relative_error(), 1.0 / 1025);
  // Nothing counted: 0.
  double none[2] = {1, 1};
  bounded_percentiles(QuantileSketch(kBits), ValueRange{}, q.data(), 2, none);
  EXPECT_EQ(none[0], 0.0);
  EXPECT_EQ(none[1], 0.0);
}

}  // namespace
}  // namespace zor::risk
