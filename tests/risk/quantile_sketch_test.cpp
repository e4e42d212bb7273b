#include "risk/quantile_sketch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <random>
#include <string>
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
  for (const int bits : {7, 5, 1, 9, 10}) {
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
  // The memory held grows with the range of magnitudes, not the count:
  // the 129 buckets from 1000 to 1999, an octave's around the first value
  // and a margin on each side it widened.
  QuantileSketch many;
  for (int i = 0; i < 1000000; ++i) many.add(1000 + (i % 1000));
  EXPECT_LE(many.buckets_held(), 129u + 128 + 2 * 128);
}

// Many values at once (add of a row of singles) count as each added alone:
// the same sketch, also where the row widens the range now and then; and
// a value that is not finite is refused however wide the range already is
// (from the largest finite doubles down to the zero bucket, both signs),
// with every value before it counted.
TEST(QuantileSketch, ARowOfValuesAtOnceCountsAsEachAloneAndRefusesWhatIsNotFinite) {
  std::mt19937_64 random(9);
  std::normal_distribution<double> normal(0.0, 1.0);
  std::vector<float> row;
  for (int i = 0; i < 5000; ++i) {
    const double spread = i % 500 == 0 ? 1e30 : 1e4;  // now and then far beyond the range held
    row.push_back(static_cast<float>(normal(random) * spread));
    if (i % 97 == 0) row.push_back(0.0f);
  }
  QuantileSketch at_once(6), alone(6);
  for (std::size_t k = 0; k < row.size(); k += 37) at_once.add(row.data() + k, std::min<std::size_t>(37, row.size() - k));
  for (const float v : row) alone.add(static_cast<double>(v));
  EXPECT_EQ(at_once, alone);
  EXPECT_EQ(at_once.count(), row.size());

  // The singles at the buckets' edges, four at a time once their range is
  // held, for every width of bucket: 2^-7 and the single below it, the
  // smallest single, both zeros, the largest singles, an octave's edges.
  const float below_zero_bucket = std::nextafter(0x1p-7f, 0.0f);
  const float edges[] = {0x1p-7f, -0x1p-7f, below_zero_bucket, -below_zero_bucket, 1e-45f, -0.0f, 0.0f,
                         std::numeric_limits<float>::max(), -std::numeric_limits<float>::max(), 1.0f,
                         std::nextafter(2.0f, 0.0f), -3.0f};
  for (int bits = 1; bits <= 10; ++bits) {
    QuantileSketch edges_at_once(bits), edges_alone(bits);
    for (int pass = 0; pass < 3; ++pass) {
      edges_at_once.add(edges, std::size(edges));
      for (const float v : edges) edges_alone.add(static_cast<double>(v));
    }
    EXPECT_EQ(edges_at_once, edges_alone) << bits;
  }

  QuantileSketch wide;
  const double largest = std::numeric_limits<double>::max();
  for (const double v : {largest, -largest, 0.0, 0x1p-7, -0x1p-7}) wide.add(v);
  const float wide_floats[] = {3e38f, -3e38f, 1.0f};
  wide.add(wide_floats, 3);
  const double inf = std::numeric_limits<double>::infinity();
  for (const double bad : {inf, -inf, std::nan(""), -std::nan("")}) {
    EXPECT_THROW(wide.add(bad), std::invalid_argument) << bad;
    // At every place of a row of one group of four and of four groups.
    for (const std::size_t n : {4u, 16u}) {
      for (std::size_t at = 0; at < n; ++at) {
        std::vector<float> row_with_it(n, 5.0f);
        row_with_it[at] = static_cast<float>(bad);
        QuantileSketch copy = wide;
        EXPECT_THROW(copy.add(row_with_it.data(), n), std::invalid_argument) << bad << " at " << at;
        EXPECT_EQ(copy.count(), wide.count() + at) << bad << " at " << at;
      }
    }
  }
  EXPECT_EQ(wide.count(), 8u);
}

// A row whose values are all held but one just outside the held range, at
// each place of a row of eight (two groups), counts as its values one by
// one: the bucket below the lowest held and the one above the highest,
// both signs, beside the zero bucket, and the single infinity beside the
// largest singles' bucket.
TEST(QuantileSketch, ARowWithOneValueJustOutsideTheHeldRangeCountsAsEachAlone) {
  const float largest = std::numeric_limits<float>::max();
  const float inf = std::numeric_limits<float>::infinity();
  for (int bits = 1; bits <= 10; ++bits) {
    const float step = std::ldexp(1.0f, -bits);  // an octave's bucket width, relative
    struct Case {
      float low, high;  // held: the buckets from low's to high's
      float outside;
    };
    const Case cases[] = {
        {1.0f, 2.0f - step, std::nextafter(1.0f, 0.0f)},
        {1.0f, 2.0f - step, 2.0f},
        {-2.0f + step, -1.0f, std::nextafter(-1.0f, 0.0f)},
        {-2.0f + step, -1.0f, -2.0f},
        {0.0f, 0x1p-7f, -0x1p-7f},
        {0.0f, 0x1p-7f, 0x1p-7f * (1 + step)},
        {-0x1p-7f, 0.0f, 0x1p-7f},
        {1.0f, largest, inf},
        {-largest, -1.0f, -inf},
    };
    // The other values of the row: the lowest held, the highest, or both.
    for (const Case& c : cases) {
      for (int fill = 0; fill < 3; ++fill) {
        for (std::size_t at = 0; at < 8; ++at) {
          QuantileSketch at_once(bits);
          at_once.add(static_cast<double>(c.low));
          at_once.add(static_cast<double>(c.high));
          QuantileSketch alone = at_once;
          float row[8];
          for (std::size_t k = 0; k < 8; ++k) row[k] = fill == 0 || (fill == 2 && k % 2) ? c.low : c.high;
          row[at] = c.outside;
          const std::string what = "bits " + std::to_string(bits) + " outside " + std::to_string(c.outside) +
                                   " fill " + std::to_string(fill) + " at " + std::to_string(at);
          if (std::isinf(c.outside)) {
            EXPECT_THROW(at_once.add(row, 8), std::invalid_argument) << what;
            EXPECT_EQ(at_once.count(), 2 + at) << what;
            continue;
          }
          at_once.add(row, 8);
          for (const float v : row) alone.add(static_cast<double>(v));
          EXPECT_EQ(at_once, alone) << what;
        }
      }
    }
  }
}

}  // namespace
}  // namespace zor::risk
