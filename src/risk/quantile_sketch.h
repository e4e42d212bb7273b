#pragma once

// Percentiles of a quantity over any number of paths in bounded memory: a
// histogram with fixed bucket boundaries and whole-number counts, so that
// merging two sketches is exact and the result does not depend on how the
// paths were split between threads.
//
// Buckets: a value whose magnitude is below 2^-7 (about 0.0078) counts in
// the zero bucket. Above, each sign has its own buckets; a magnitude's bucket
// is its exponent and the top 7 bits of its mantissa, so that each binary
// octave has 128 buckets, the upper boundary of a bucket at most 1 + 2^-7
// times its lower boundary L. A bucket stands for 2 L U / (L + U), which
// lies within (U - L) / (U + L) <= 1/257 (0.39 %) of every value in it.
//
// A percentile q (0 to 100) is the nearest-rank value of the sorted values:
// the one of rank max(1, ceil(q / 100 * n)). The sketch gives the value that
// stands for that value's bucket, so that, with x the exact percentile,
//   |sketch - x| <= |x| / 257   when |x| >= 2^-7,
//   |sketch| = 0 and |x| < 2^-7 otherwise.
// Memory: per sign one count for each bucket between the smallest and the
// largest magnitude seen, at most 128 per octave, whatever the number of
// values.

#include <cstdint>
#include <vector>

namespace zor::risk {

class QuantileSketch {
 public:
  static constexpr int kMantissaBits = 7;
  static constexpr double kZeroBelow = 0x1p-7;
  static constexpr double kRelativeError = 1.0 / 257;

  // Refuses (std::invalid_argument) a value that is not finite.
  void add(double value);
  // Adds another sketch's counts.
  void merge(const QuantileSketch& other);

  std::uint64_t count() const { return count_; }
  // The percentile q, 0 to 100; 0 for an empty sketch.
  double percentile(double q) const;
  // The number of counts held (for measuring memory).
  std::size_t buckets_held() const { return positive_.counts.size() + negative_.counts.size(); }

  bool operator==(const QuantileSketch&) const = default;

 private:
  // Counts of consecutive bucket keys from `first` on.
  struct Store {
    std::uint32_t first = 0;
    std::vector<std::uint64_t> counts;

    void add(std::uint32_t key, std::uint64_t n);
    bool operator==(const Store&) const = default;
  };

  static std::uint32_t key_of(double magnitude);
  static double value_of(std::uint32_t key);

  Store positive_;
  Store negative_;
  std::uint64_t zero_ = 0;
  std::uint64_t count_ = 0;
};

}  // namespace zor::risk
