/*
 * Keeps a quantile histogram as one run of consecutive buckets, widened when a value falls outside
 * it, and reads ranks back by summing counts from the lowest index up. Index order is value order,
 * so a running sum reaches a rank at its bucket. Three fields move together: first_ is the index
 * of counts_[0], and count_ equals the sum of counts_. Queries turn a percentile into a rank, the
 * rank into an index and the index into a value.
 */
#include "risk/quantile_sketch.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <stdexcept>

namespace zor::risk {

QuantileSketch::QuantileSketch(int mantissa_bits) : bits_(mantissa_bits) {
  if (mantissa_bits < 1 || mantissa_bits > 10) throw std::invalid_argument("a sketch has 1 to 10 mantissa bits");
}

double QuantileSketch::value_of(std::int32_t index) const {
  if (index == 0) return 0;
  const int shift = 52 - bits_;
  // Index 1 is the bucket that starts at 2^-7, hence the - 1. Consecutive keys are adjacent
  // buckets, across octaves too, because the exponent sits directly above the kept mantissa bits.
  const std::uint64_t key = (std::bit_cast<std::uint64_t>(kZeroBelow) >> shift) +
                            static_cast<std::uint64_t>(index < 0 ? -index : index) - 1;
  const double lower = std::bit_cast<double>(key << shift);
  const double upper = std::bit_cast<double>((key + 1) << shift);
  double middle = lower;  // the top bucket of the finite doubles keeps its lower edge
  // With 1 mantissa bit, index 1 runs from 2^-7 to 1.5 * 2^-7 and gives 1.2 * 2^-7, a fifth off at
  // either edge.
  if (!std::isinf(upper)) middle = 2 * lower * (upper / (lower + upper));
  return index < 0 ? -middle : middle;
}

// Also reached from add() for a held bucket once the count is full. The checks precede every
// change, so a refused value leaves the sketch as it was.
void QuantileSketch::add_outside(double value) {
  if (!std::isfinite(value)) throw std::invalid_argument("a percentile of a value that is not finite");
  if (count_ == kMaxCount) throw std::overflow_error("a sketch holds at most 4294967295 values");
  ++count_;
  const std::int32_t index = index_of(value);
  if (counts_.empty()) {
    first_ = index;
    counts_.assign(1, 0);
  } else {
    // The end is exclusive: with indexes 5 to 7 held, index 10 asks for cover(5, 11).
    cover(std::min(first_, index), std::max(first_ + static_cast<std::int32_t>(counts_.size()), index + 1));
  }
  ++counts_[static_cast<std::size_t>(index - first_)];
}

void QuantileSketch::cover(std::int32_t first, std::int32_t end) {
  const auto size = static_cast<std::size_t>(end - first);
  if (size > counts_.capacity()) {
    // Grow by an octave at a time rather than doubling, so that the memory
    // held stays that of the buckets between the extremes.
    counts_.reserve(size + (std::size_t{1} << bits_));
  }
  // Zeros in front shift the old counts, so first_ must move with them. Holding 5 to 7, cover(3,
  // 10) puts two zeros in front, then two behind.
  if (first < first_) counts_.insert(counts_.begin(), static_cast<std::size_t>(first_ - first), 0);
  first_ = first;
  if (counts_.size() < size) counts_.resize(size, 0);
}

void QuantileSketch::merge(const QuantileSketch& other) {
  if (other.bits_ != bits_) throw std::invalid_argument("sketches of other buckets do not merge");
  // Subtracting avoids the 32-bit wrap that adding the two counts could cause.
  if (other.count_ > kMaxCount - count_) throw std::overflow_error("a sketch holds at most 4294967295 values");
  // An empty sketch's first_ is 0 and stands for no bucket; covering it would stretch the range to
  // index 0 for nothing.
  if (other.counts_.empty()) return;
  if (counts_.empty()) {
    first_ = other.first_;
    counts_ = other.counts_;
    count_ = other.count_;
    return;
  }
  cover(std::min(first_, other.first_), std::max(first_ + static_cast<std::int32_t>(counts_.size()),
                                                other.first_ + static_cast<std::int32_t>(other.counts_.size())));
  for (std::size_t i = 0; i < other.counts_.size(); ++i) {
    counts_[static_cast<std::size_t>(other.first_ - first_) + i] += other.counts_[i];
  }
  count_ += other.count_;
}

double QuantileSketch::percentile(double q) const {
  if (!(q >= 0 && q <= 100)) throw std::invalid_argument("a percentile lies in 0 to 100");
  if (count_ == 0) return 0;
  // Nearest rank, 1-based.
  const double exact = q * static_cast<double>(count_) / 100;
  // For 10 values, q = 95 gives 9.5 and so rank 10; q = 0 gives 0, raised to rank 1.
  std::uint64_t rank = static_cast<std::uint64_t>(std::ceil(exact));
  if (rank < 1) rank = 1;
  if (rank > count_) rank = count_;
  return at_rank(rank);
}

void QuantileSketch::percentiles(const double* q, std::size_t n, double* out) const {
  std::size_t k = 0;
  std::uint64_t seen = 0;
  for (std::size_t i = 0; i < counts_.size() && k < n; ++i) {
    seen += counts_[i];
    // Several percentiles can end in one bucket: with counts 3 and 1, q = 50, 75 and 100 have
    // ranks 2, 3 and 4, so the first bucket answers two.
    while (k < n) {
      if (!(q[k] >= 0 && q[k] <= 100) || (k > 0 && q[k] < q[k - 1])) {
        throw std::invalid_argument("percentiles lie in 0 to 100, in increasing order");
      }
      const auto rank = std::clamp<std::uint64_t>(static_cast<std::uint64_t>(std::ceil(q[k] * static_cast<double>(count_) / 100)), 1, count_);
      if (seen < rank) break;
      out[k++] = value_of(first_ + static_cast<std::int32_t>(i));
    }
  }
  for (; k < n; ++k) out[k] = 0;  // an empty sketch
}

std::int32_t QuantileSketch::index_at_rank(std::uint64_t rank) const {
  // An empty sketch has no valid rank, which is why percentile() returns before asking for one.
  if (rank < 1 || rank > count_) throw std::invalid_argument("a rank lies in 1 to the number of values");
  std::uint64_t seen = 0;
  for (std::size_t i = 0; i < counts_.size(); ++i) {
    seen += counts_[i];
    if (seen >= rank) return first_ + static_cast<std::int32_t>(i);
  }
  return first_ + static_cast<std::int32_t>(counts_.size()) - 1;
}

double QuantileSketch::at_rank(std::uint64_t rank) const { return value_of(index_at_rank(rank)); }

double QuantileSketch::upper_edge_at_rank(std::uint64_t rank) const {
  const std::int32_t index = index_at_rank(rank);
  if (index == 0) return kZeroBelow;
  if (index < 0) {
    // A negative bucket's upper boundary is its magnitude's lower one.
    const int shift = 52 - bits_;
    const std::uint64_t key = (std::bit_cast<std::uint64_t>(kZeroBelow) >> shift) + static_cast<std::uint64_t>(-index) - 1;
    return -std::bit_cast<double>(key << shift);
  }
  const int shift = 52 - bits_;
  const std::uint64_t key = (std::bit_cast<std::uint64_t>(kZeroBelow) >> shift) + static_cast<std::uint64_t>(index) - 1;
  // The next key is the next bucket's lower edge; past the last finite bucket it is infinity.
  return std::bit_cast<double>((key + 1) << shift);
}

}  // namespace zor::risk
