#pragma once

// Percentiles of a quantity over any number of paths in bounded memory: a
// histogram with fixed bucket boundaries and whole-number counts, so that
// merging two sketches is exact and the result does not depend on how the
// paths were split between threads.
//
// Buckets: a value whose magnitude is below 2^-7 (about 0.0078) counts in
// the zero bucket. Above, each sign has its own buckets; a magnitude's bucket
// is its exponent and the top b bits of its mantissa (b = 1 to 10, a
// setting of the sketch), so that each binary octave has 2^b buckets, the
// upper boundary U of a bucket at most 1 + 2^-b times its lower boundary L.
// A bucket stands for 2 L U / (L + U), which lies within
// (U - L) / (U + L) <= 1 / (2^(b+1) + 1) of every value in it: 1/257
// (0.39 %) with the default b = 7, 1/65 (1.5 %) with b = 5.
//
// A percentile q (0 to 100) is the nearest-rank value of the sorted values:
// the one of rank max(1, ceil(q / 100 * n)). The sketch gives the value that
// stands for that value's bucket, so that, with x the exact percentile,
//   |sketch - x| <= |x| / (2^(b+1) + 1)   when |x| >= 2^-7,
//   |sketch| = 0 and |x| < 2^-7 otherwise.
// Memory: per sign one 4-byte count for each bucket between the smallest
// and the largest magnitude seen, at most 2^b per octave, whatever the
// number of values (at most 2^32 - 1 values per sketch).

#include <bit>
#include <cstdint>
#include <vector>

namespace zor::risk {

class QuantileSketch {
 public:
  static constexpr int kDefaultMantissaBits = 7;
  static constexpr double kZeroBelow = 0x1p-7;

  // Refuses (std::invalid_argument) mantissa bits outside 1 to 10.
  explicit QuantileSketch(int mantissa_bits = kDefaultMantissaBits);

  // Refuses (std::invalid_argument) a value that is not finite, and
  // (std::overflow_error) a value beyond the 2^32 - 1 the counts hold.
  void add(double value) {
    const std::int32_t index = index_of(value);
    const auto offset = static_cast<std::size_t>(index - first_);
    if (index >= first_ && offset < counts_.size() && count_ < kMaxCount && value - value == 0) {
      ++counts_[offset];  // the usual case: a bucket already held
      ++count_;
    } else {
      add_outside(value);
    }
  }
  // add() for each of n values, in order (the sketch's range and count
  // kept at hand between them).
  void add(const float* values, std::size_t n) {
    std::uint32_t* counts = counts_.data();
    std::size_t size = counts_.size();
    std::int32_t first = first_;
    std::uint32_t count = count_;
    for (std::size_t k = 0; k < n; ++k) {
      const double value = values[k];
      const std::int32_t index = index_of(value);
      const auto offset = static_cast<std::size_t>(index - first);
      if (index >= first && offset < size && count < kMaxCount && value - value == 0) {
        ++counts[offset];
        ++count;
      } else {
        count_ = count;
        add_outside(value);
        counts = counts_.data();
        size = counts_.size();
        first = first_;
        count = count_;
      }
    }
    count_ = count;
  }
  // Adds another sketch's counts; refuses (std::invalid_argument) a sketch
  // of other buckets, and (std::overflow_error) a total beyond 2^32 - 1.
  void merge(const QuantileSketch& other);

  int mantissa_bits() const { return bits_; }
  // The bound of the percentiles' relative error: 1 / (2^(b+1) + 1).
  double relative_error() const { return 1.0 / ((2 << bits_) + 1); }

  std::uint32_t count() const { return count_; }
  // The percentile q, 0 to 100; 0 for an empty sketch.
  double percentile(double q) const;
  // The percentiles q[0] <= q[1] <= ... of n, in one pass over the counts.
  void percentiles(const double* q, std::size_t n, double* out) const;
  // The value standing for the value of rank `rank` (1 to count()) in
  // increasing order, and the upper boundary of its bucket: every value of
  // that rank or below is below it (2^-7 for the zero bucket).
  double at_rank(std::uint64_t rank) const;
  double upper_edge_at_rank(std::uint64_t rank) const;
  // The number of counts held (for measuring memory).
  std::size_t buckets_held() const { return counts_.capacity(); }

  bool operator==(const QuantileSketch&) const = default;

 private:
  // A value's bucket as one signed index, in the order of the values: 0 is
  // the zero bucket, 1, 2, ... the positive buckets from 2^-7 upwards, -1,
  // -2, ... the negative ones downwards.
  // Branch-free on the bits (a value's sign is as likely one way as the
  // other in a fan of balances; a branch on it costs more than the rest).
  std::int32_t index_of(double value) const {
    const int shift = 52 - bits_;
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(value);
    const std::uint64_t magnitude = bits & 0x7fffffffffffffffu;
    const std::uint64_t zero = std::bit_cast<std::uint64_t>(kZeroBelow);
    const auto negative = static_cast<std::int32_t>(bits >> 63);                 // 0 or 1
    const std::int32_t held = -static_cast<std::int32_t>(magnitude >= zero);     // 0 or all ones
    const auto above = static_cast<std::int32_t>((magnitude >> shift) - (zero >> shift) + 1) & held;
    return (above ^ -negative) + negative;  // -above when negative
  }
  double value_of(std::int32_t index) const;
  // The index of the bucket holding the value of that rank.
  std::int32_t index_at_rank(std::uint64_t rank) const;
  // add() where the value's bucket is not held yet, or the value is refused.
  void add_outside(double value);
  // Makes counts_ hold the indexes first to end - 1 (a range that holds the
  // present one).
  void cover(std::int32_t first, std::int32_t end);
  static constexpr std::uint32_t kMaxCount = 0xffffffffu;

  int bits_;
  std::int32_t first_ = 0;              // the index of counts_[0]
  std::vector<std::uint32_t> counts_;   // consecutive indexes from first_
  std::uint32_t count_ = 0;
};

}  // namespace zor::risk
