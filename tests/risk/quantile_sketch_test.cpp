#include "risk/quantile_sketch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace zor::risk {
namespace {

// The nearest-rank percentile of the values: rank max(1, ceil(q n / 100)).
double exact_percentile(std::vector<double> values, double q) {
  std::sort(values.begin(), values.end());
  const auto n = static_cast<double>(values.size());
  const auto rank = std::max<std::size_t>(1, static_cast<std::size_t>(std::ceil(q * n / 100)));
  return values[rank - 1];
}

void expect_within_bound(const std::vector<double>& values, const char* what, int bits) {
  QuantileSketch sketch(bits);
  for (const double v : values) sketch.add(v);
  ASSERT_EQ(sketch.count(), values.size());
  for (const double q : {0.0, 1.0, 5.0, 25.0, 50.0, 75.0, 95.0, 99.5, 100.0}) {
    const double exact = exact_percentile(values, q);
    const double estimate = sketch.percentile(q);
    if (std::fabs(exact) < QuantileSketch::kZeroBelow) {
      EXPECT_EQ(estimate, 0.0) << what << " q " << q;
    } else {
      EXPECT_LE(std::fabs(estimate - exact), std::fabs(exact) / ((2 << bits) + 1) * (1 + 1e-12))
          << what << " bits " << bits << " q " << q << " exact " << exact << " sketch " << estimate;
      EXPECT_EQ(std::signbit(estimate), std::signbit(exact)) << what << " q " << q;
    }
  }
}

TEST(QuantileSketch, PercentilesWithinTheStatedBoundOfTheExactOnes) {
  std::mt19937_64 random(21);
  std::normal_distribution<double> normal(0.0, 1.0);
  std::lognormal_distribution<double> lognormal(8.0, 1.5);
  std::uniform_real_distribution<double> uniform(-1e6, 1e6);
  std::vector<double> around_zero, positive, wide, with_zeros;
  for (int i = 0; i < 50001; ++i) {
    around_zero.push_back(normal(random) * 1000);
    positive.push_back(lognormal(random));
    wide.push_back(uniform(random) * std::pow(10.0, static_cast<int>(random() % 20) - 10));
    with_zeros.push_back(i % 3 == 0 ? 0.0 : (i % 3 == 1 ? 1e-3 * normal(random) : lognormal(random) - 3000));
  }
  for (const int bits : {7, 5, 1, 10}) {
    expect_within_bound(around_zero, "normal around zero", bits);
    expect_within_bound(positive, "lognormal", bits);
    expect_within_bound(wide, "twenty decades, both signs", bits);
    expect_within_bound(with_zeros, "zeros and tiny values", bits);
  }
  EXPECT_EQ(QuantileSketch().relative_error(), 1.0 / 257);
  EXPECT_EQ(QuantileSketch(5).relative_error(), 1.0 / 65);
}

// The worst case of the bound: values just above a bucket's lower edge.
TEST(QuantileSketch, BoundHoldsAtTheBucketEdges) {
  for (const double v : {1.0, 1.0 + 1.0 / 128 - 1e-12, 1024.0, 1.0 / 128, -3.0, 6.02e23}) {
    QuantileSketch sketch;
    sketch.add(v);
    EXPECT_LE(std::fabs(sketch.percentile(50) - v), std::fabs(v) / 257 * (1 + 1e-12)) << v;
  }
}

TEST(QuantileSketch, MergingSplitsGivesTheSameSketchAsOneWhole) {
  std::mt19937_64 random(5);
  std::normal_distribution<double> normal(100.0, 400.0);
  QuantileSketch whole;
  std::vector<QuantileSketch> parts(7);
  for (int i = 0; i < 20000; ++i) {
    const double v = normal(random);
    whole.add(v);
    parts[static_cast<std::size_t>(random() % parts.size())].add(v);
  }
  QuantileSketch forwards, backwards;
  for (const QuantileSketch& part : parts) forwards.merge(part);
  for (auto part = parts.rbegin(); part != parts.rend(); ++part) backwards.merge(*part);
  EXPECT_EQ(forwards, whole);
  EXPECT_EQ(backwards, whole);
  EXPECT_EQ(forwards.percentile(5), whole.percentile(5));
}

TEST(QuantileSketch, EmptySingleAllZeroAndRefusals) {
  QuantileSketch sketch;
  EXPECT_EQ(sketch.percentile(50), 0.0);
  sketch.add(0.0);
  sketch.add(-0.001);
  EXPECT_EQ(sketch.percentile(0), 0.0);
  EXPECT_EQ(sketch.percentile(100), 0.0);
  EXPECT_THROW(sketch.add(std::nan("")), std::invalid_argument);
  EXPECT_THROW(sketch.add(INFINITY), std::invalid_argument);
  EXPECT_THROW(sketch.percentile(101), std::invalid_argument);
  EXPECT_EQ(sketch.count(), 2u);
  EXPECT_THROW(QuantileSketch(0), std::invalid_argument);
  EXPECT_THROW(QuantileSketch(11), std::invalid_argument);
  EXPECT_THROW(sketch.merge(QuantileSketch(5)), std::invalid_argument);
  // The memory held grows with the range of magnitudes, not the count.
  QuantileSketch many;
  for (int i = 0; i < 1000000; ++i) many.add(1000 + (i % 1000));
  EXPECT_LE(many.buckets_held(), 130u);
}

}  // namespace
}  // namespace zor::risk
