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
// Memory: one 4-byte count for each bucket between the smallest and the
// largest value seen, at most 2^b per octave of either sign, and on each
// side a margin of an eighth as many again (at least an octave's),
// whatever the number of values (at most 2^32 - 1 values per sketch).

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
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
  //
  // The usual case is a bucket already held: the held buckets run from the
  // smallest to the largest index of the values counted, all finite, and a
  // value that is not finite has an index beyond every finite one's (its
  // magnitude's bits are above theirs), so the held range alone sends it
  // to add_outside, which refuses it. (An index below first_ gives an
  // offset beyond the range as well.)
  void add(double value) {
    const auto offset = static_cast<std::size_t>(index_of(value) - first_);
    if (offset < counts_.size() && count_ < kMaxCount) {
      ++counts_[offset];
      ++count_;
    } else {
      add_outside(value);
    }
  }
  // add() for each of n values, in order (the sketch's range kept at hand
  // between them; the count added at the end, or one by one near the
  // limit of the counts). Four values at a time take their indexes
  // together from the singles' own bits (see indexes_of_singles) and are
  // tested against the held range in one comparison (see HeldSingles); a
  // group with any value outside the held range, or not finite, goes one
  // value at a time. (Eight at a time, with one test for both halves, took
  // fewer instructions but measured slower.)
  void add(const float* values, std::size_t n) {
    if (n > kMaxCount - count_) {
      for (std::size_t k = 0; k < n; ++k) add(static_cast<double>(values[k]));
      return;
    }
    // Kept at hand: the counts (unsigned) may alias bits_ (int) for the
    // compiler, which would load it again after every count.
    const int shift = 52 - bits_;
    const int single_shift = 23 - bits_;
    std::uint32_t* counts = counts_.data();
    std::size_t size = counts_.size();
    std::int32_t first = first_;
    HeldSingles held = held_singles(single_shift, first, size, counts);
    std::size_t counted = 0;  // values before k already in count_
    const auto one_value = [&](std::size_t k) {
      const double value = values[k];
      const auto offset = static_cast<std::size_t>(index_of(value, shift) - first);
      if (offset < size) [[likely]] {
        ++counts[offset];
      } else {
        count_ += static_cast<std::uint32_t>(k - counted);
        counted = k + 1;
        add_outside(value);
        counts = counts_.data();
        size = counts_.size();
        first = first_;
        held = held_singles(single_shift, first, size, counts);
      }
    };
    std::size_t k = 0;
    for (; k + 4 <= n; k += 4) {
      // The subtraction wraps (unsigned lanes): the base holds 2^31.
      const auto offset = std::bit_cast<Lanes>(std::bit_cast<Unsigned>(indexes_of_singles(values + k, single_shift)) - held.base);
      const auto fine = std::bit_cast<Pairs>(offset < held.span);
      if ((fine[0] & fine[1]) == ~std::uint64_t{0}) [[likely]] {
        const Lanes at = offset ^ kSignBit;
        ++held.counts[static_cast<std::uint32_t>(at[0])];
        ++held.counts[static_cast<std::uint32_t>(at[1])];
        ++held.counts[static_cast<std::uint32_t>(at[2])];
        ++held.counts[static_cast<std::uint32_t>(at[3])];
      } else {
        for (std::size_t j = k; j < k + 4; ++j) one_value(j);
      }
    }
    for (; k < n; ++k) one_value(k);
    count_ += static_cast<std::uint32_t>(n - counted);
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

  // The same buckets and the same count in each (the range held besides
  // may differ).
  bool operator==(const QuantileSketch& other) const;

 private:
  // A value's bucket as one signed index, in the order of the values: 0 is
  // the zero bucket, 1, 2, ... the positive buckets from 2^-7 upwards, -1,
  // -2, ... the negative ones downwards.
  // Branch-free on the bits (a value's sign is as likely one way as the
  // other in a fan of balances; a branch on it costs more than the rest).
  std::int32_t index_of(double value) const { return index_of(value, 52 - bits_); }
  static std::int32_t index_of(double value, int shift) {
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(value);
    const std::uint64_t magnitude = bits & 0x7fffffffffffffffu;
    const std::uint64_t zero = std::bit_cast<std::uint64_t>(kZeroBelow);
    const auto negative = static_cast<std::int32_t>(bits >> 63);                 // 0 or 1
    const std::int32_t held = -static_cast<std::int32_t>(magnitude >= zero);     // 0 or all ones
    const auto above = static_cast<std::int32_t>((magnitude >> shift) - (zero >> shift) + 1) & held;
    return (above ^ -negative) + negative;  // -above when negative
  }
  // index_of of four singles at once, taken from their own bits: a finite
  // single's bucket is its exponent and the top bits of its mantissa,
  // which are those of the same value as a double (the exponents differ by
  // a constant, and 2^-7 is a single as well), so the index is the same.
  using Lanes = std::int32_t __attribute__((vector_size(16)));
  using Unsigned = std::uint32_t __attribute__((vector_size(16)));
  using Pairs = std::uint64_t __attribute__((vector_size(16)));
  static constexpr std::int32_t kZeroSingle = 0x3c000000;  // the bits of 2^-7 as a single
  static_assert(std::bit_cast<std::int32_t>(static_cast<float>(kZeroBelow)) == kZeroSingle);
  static constexpr std::int32_t kSignBit = std::numeric_limits<std::int32_t>::min();
  static Lanes indexes_of_singles(const float* values, int shift) {
    Lanes bits;
    std::memcpy(&bits, values, sizeof bits);
    const Lanes negative = bits >> 31;           // 0 or all ones
    const Lanes magnitude = bits & 0x7fffffff;
    const Lanes nonzero = magnitude >= kZeroSingle;  // 0 or all ones
    const Lanes above = ((magnitude >> shift) - ((kZeroSingle >> shift) - 1)) & nonzero;
    return (above ^ negative) - negative;
  }
  // The indexes of finite singles that are held, from first + from on,
  // span of them, as the vector form tests them. Every finite single's
  // index lies within +-top, the index of the largest single; a single
  // that is not finite has a magnitude above the largest's, so an index
  // beyond +-top (its magnitude's top bits are those of the largest plus
  // one at least), and falls outside. So an index is counted when
  // index - (first + from), as unsigned, is below span: one comparison for
  // the range and finiteness. SSE2 compares signed, so both sides have
  // their sign bit flipped, which for the index is part of the
  // subtraction (base = first + from + 2^31, wrapping); flipped back it is
  // the count's place from `counts`, the count of first + from. In every
  // lane, so that the loop does not spread them again after each change of
  // the range.
  struct HeldSingles {
    Unsigned base;
    Lanes span;  // span - 2^31
    std::uint32_t* counts;
  };
  static HeldSingles held_singles(int shift, std::int32_t first, std::size_t size, std::uint32_t* counts) {
    // The indexes of doubles, and so first, size and top, lie within
    // +-2^21 (a magnitude's top 11 + 10 bits); top within +-2^19.
    const std::int32_t top = (0x7f7fffff >> shift) - ((kZeroSingle >> shift) - 1);
    const std::int32_t low = std::max(first, -top);
    const std::int32_t high = std::min(first + static_cast<std::int32_t>(size), top + 1);
    const std::int32_t span = high > low ? high - low : 0;
    const std::int32_t from = low - first;
    const std::uint32_t base = static_cast<std::uint32_t>(low) + 0x80000000u;
    return {Unsigned{} + base, Lanes{} + (span + kSignBit), counts + (span > 0 ? from : 0)};
  }
  double value_of(std::int32_t index) const;
  // The index of the bucket holding the value of that rank.
  std::int32_t index_at_rank(std::uint64_t rank) const;
  // add() where the value's bucket is not held yet, or the value is refused.
  void add_outside(double value);
  // Makes counts_ hold the indexes first to end - 1 (a range that holds the
  // present one), and some beyond on each side it widens.
  void cover(std::int32_t first, std::int32_t end);
  static constexpr std::uint32_t kMaxCount = 0xffffffffu;

  int bits_;
  std::int32_t first_ = 0;              // the index of counts_[0]
  std::vector<std::uint32_t> counts_;   // consecutive indexes from first_
  std::uint32_t count_ = 0;
};

}  // namespace zor::risk
