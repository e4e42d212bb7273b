#pragma once

// Statistics over paths besides the sketched percentiles: a mean whose sum
// is added in a fixed order (path order within a chunk, chunk order between
// chunks: the driver merges chunks in that order), a count of successes for
// a chance, the range of values, and the exact nearest-rank percentiles of
// values kept per path.

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <emmintrin.h>
#include <limits>
#include <stdexcept>
#include <vector>

#include "risk/quantile_sketch.h"

namespace zor::risk {

class Mean {
 public:
  void add(double value) {
    sum_ += value;
    ++count_;
  }
  // Adds a later chunk's sum: the caller keeps the order.
  void merge(const Mean& later) {
    sum_ += later.sum_;
    count_ += later.count_;
  }
  double mean() const { return count_ == 0 ? 0 : sum_ / static_cast<double>(count_); }
  double sum() const { return sum_; }
  std::uint64_t count() const { return count_; }

  bool operator==(const Mean&) const = default;

 private:
  double sum_ = 0;
  std::uint64_t count_ = 0;
};

class SuccessCount {
 public:
  void add(bool success) {
    successes_ += success ? 1 : 0;
    ++trials_;
  }
  void merge(const SuccessCount& other) {
    successes_ += other.successes_;
    trials_ += other.trials_;
  }
  std::uint64_t successes() const { return successes_; }
  std::uint64_t trials() const { return trials_; }
  // The share of successes; 0 with no trial.
  double chance() const { return trials_ == 0 ? 0 : static_cast<double>(successes_) / static_cast<double>(trials_); }
  // The binomial standard error of the chance, sqrt(p (1 - p) / n).
  double standard_error() const {
    if (trials_ == 0) return 0;
    const double p = chance();
    return std::sqrt(p * (1 - p) / static_cast<double>(trials_));
  }

  bool operator==(const SuccessCount&) const = default;

 private:
  std::uint64_t successes_ = 0;
  std::uint64_t trials_ = 0;
};

// The least and the largest of the singles added (finite ones: the sketch
// they also go into refuses any other); merged in any order alike.
class ValueRange {
 public:
  // Four values at a time.
  void add(const float* values, std::size_t n) {
    __m128 lows = _mm_set1_ps(low_);
    __m128 highs = _mm_set1_ps(high_);
    std::size_t j = 0;
    for (; j + 4 <= n; j += 4) {
      const __m128 four = _mm_loadu_ps(values + j);
      lows = _mm_min_ps(lows, four);
      highs = _mm_max_ps(highs, four);
    }
    alignas(16) float l[4], h[4];
    _mm_store_ps(l, lows);
    _mm_store_ps(h, highs);
    for (int q = 0; q < 4; ++q) {
      low_ = std::min(low_, l[q]);
      high_ = std::max(high_, h[q]);
    }
    for (; j < n; ++j) {
      low_ = std::min(low_, values[j]);
      high_ = std::max(high_, values[j]);
    }
  }
  void merge(const ValueRange& other) {
    low_ = std::min(low_, other.low_);
    high_ = std::max(high_, other.high_);
  }
  bool empty() const { return low_ > high_; }
  float low() const { return low_; }
  float high() const { return high_; }

  bool operator==(const ValueRange&) const = default;

 private:
  float low_ = std::numeric_limits<float>::infinity();
  float high_ = -std::numeric_limits<float>::infinity();
};

// The sketch's percentiles q[0] <= q[1] <= ... of the values it counted,
// each kept within their range (of the same values). With x the exact
// nearest-rank percentile and b the sketch's mantissa bits, each figure f
// holds
//   f = x                               when every value is the same,
//   |f - x| <= |x| / (2^(b+1) + 1)      when |x| >= 2^-7,
//   |f| < 2^-7 and |x| < 2^-7           otherwise:
// the sketch's bound (quantile_sketch.h), which the clamp keeps, since x
// lies within the range as well; the first rank is the least value and
// the last the largest, exactly (a zero of either sign as 0). Only the range is kept besides the
// counts, so a value that some paths share but not all comes from its
// bucket, within the bound.
inline void bounded_percentiles(const QuantileSketch& sketch, const ValueRange& range, const double* q, std::size_t n,
                                double* out) {
  sketch.percentiles(q, n, out);
  const std::uint64_t count = sketch.count();
  if (count == 0 || range.empty()) return;
  for (std::size_t k = 0; k < n; ++k) {
    const auto rank = std::clamp<std::uint64_t>(static_cast<std::uint64_t>(std::ceil(q[k] * static_cast<double>(count) / 100)), 1, count);
    const double f = rank == 1 ? range.low() : rank == count ? range.high() : std::clamp<double>(out[k], range.low(), range.high());
    out[k] = f == 0 ? 0.0 : f;  // -0 as 0, as the sketch gives it
  }
}

// The nearest-rank percentiles q[0] <= q[1] <= ... (0 to 100, at most 16
// of them) of the values, none of them NaN: the value of rank
// clamp(ceil(q n / 100), 1, n) in increasing order, as a double (0 and -0
// count as one value, 0); 0 for no value. Refuses (std::invalid_argument)
// more q or q out of order.
//
// A radix selection rather than a selection by comparisons (whose
// partitions branch one way or the other at random): each single becomes
// an unsigned key in the same order (the sign bit set for 0 and above, all
// bits flipped below 0); one pass counts the keys by the 11 bits below the
// top bits that all keys share, the counts give each rank's bucket and its
// rank within it, and only that bucket's keys are then selected among. The
// value of a rank is the same single whichever way it is found.
inline void nearest_rank_percentiles(const std::vector<float>& values, const double* q, std::size_t count, double* out) {
  constexpr std::size_t kMostRanks = 16;
  if (count > kMostRanks) throw std::invalid_argument("at most 16 percentiles at once");
  for (std::size_t k = 0; k < count; ++k) {
    if (!(q[k] >= 0 && q[k] <= 100) || (k > 0 && q[k] < q[k - 1])) {
      throw std::invalid_argument("percentiles lie in 0 to 100, in increasing order");
    }
  }
  const std::size_t n = values.size();
  if (n == 0) {
    std::fill_n(out, count, 0.0);
    return;
  }
  std::vector<std::uint32_t> keys(n);
  std::uint32_t low = 0xffffffffu, high = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(values[i] == 0 ? 0.0f : values[i]);
    const std::uint32_t key = bits >> 31 ? ~bits : bits | 0x80000000u;
    keys[i] = key;
    low = std::min(low, key);
    high = std::max(high, key);
  }
  const auto value_of = [](std::uint32_t key) {
    return static_cast<double>(std::bit_cast<float>(key >> 31 ? key & 0x7fffffffu : ~key));
  };
  constexpr int kBucketBits = 11;
  const int shift = std::max(0, static_cast<int>(std::bit_width(low ^ high)) - kBucketBits);
  const std::uint32_t base = low >> shift;  // the bucket of key k: (k >> shift) - base, below 2^11
  std::array<std::uint32_t, std::size_t{1} << kBucketBits> buckets{};
  for (const std::uint32_t key : keys) ++buckets[(key >> shift) - base];
  // Each rank's bucket and its rank within the bucket, in one walk (the
  // ranks do not fall); then the keys of those buckets, in one pass.
  std::array<std::size_t, kMostRanks> bucket_of{};
  std::array<std::uint64_t, kMostRanks> rank_in{};
  std::array<std::int8_t, std::size_t{1} << kBucketBits> slot;  // a chosen bucket's place in `chosen`, or -1
  slot.fill(-1);
  std::array<std::vector<std::uint32_t>, kMostRanks> chosen;
  std::size_t bucket = 0;
  std::uint64_t before = 0;  // the keys in the buckets before `bucket`
  int slots = 0;
  for (std::size_t k = 0; k < count; ++k) {
    const auto rank = std::clamp<std::uint64_t>(static_cast<std::uint64_t>(std::ceil(q[k] * static_cast<double>(n) / 100)), 1, n);
    while (before + buckets[bucket] < rank) before += buckets[bucket++];
    if (slot[bucket] < 0) {
      chosen[static_cast<std::size_t>(slots)].reserve(buckets[bucket]);
      slot[bucket] = static_cast<std::int8_t>(slots++);
    }
    bucket_of[k] = bucket;
    rank_in[k] = rank - before;
  }
  for (const std::uint32_t key : keys) {
    const std::int8_t at = slot[(key >> shift) - base];
    if (at >= 0) chosen[static_cast<std::size_t>(at)].push_back(key);
  }
  for (std::size_t k = 0; k < count; ++k) {
    std::vector<std::uint32_t>& in = chosen[static_cast<std::size_t>(slot[bucket_of[k]])];
    const auto at = in.begin() + static_cast<std::ptrdiff_t>(rank_in[k] - 1);
    std::nth_element(in.begin(), at, in.end());
    out[k] = value_of(*at);
  }
}

}  // namespace zor::risk
