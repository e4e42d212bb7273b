#include "risk/quantile_sketch.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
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

void QuantileSketch::add_outside(double value) {
  if (!std::isfinite(value)) throw std::invalid_argument("a percentile of a value that is not finite");
  if (count_ == kMaxCount) throw std::overflow_error("a sketch holds at most 4294967295 values");
  ++count_;
  const std::int32_t index = index_of(value);
  if (counts_.empty()) {
    // An octave's buckets around the first value (within the finite
    // doubles' indexes, as cover keeps them).
    const std::int32_t top = index_of(std::numeric_limits<double>::max());
    first_ = std::max(index - (std::int32_t{1} << (bits_ - 1)), -top);
    const std::int32_t end = std::min(first_ + (std::int32_t{1} << bits_), top + 1);
    counts_.assign(static_cast<std::size_t>(end - first_), 0);
  } else {
    cover(std::min(first_, index), std::max(first_ + static_cast<std::int32_t>(counts_.size()), index + 1));
  }
  ++counts_[static_cast<std::size_t>(index - first_)];
}

void QuantileSketch::cover(std::int32_t first, std::int32_t end) {
  // Each side that widens takes a margin of an eighth of the range (at
  // least an octave's buckets), so that a range widened value by value, as the
  // extremes of values in random order come, is copied a few times rather
  // than at each new extreme.
  // The margins stay within the finite doubles' indexes (-top to top):
  // a value that is not finite must stay outside the held range (see
  // add).
  const std::int32_t top = index_of(std::numeric_limits<double>::max());
  const auto held_end = first_ + static_cast<std::int32_t>(counts_.size());
  const std::int32_t margin = std::max<std::int32_t>(static_cast<std::int32_t>(counts_.size()) / 8, std::int32_t{1} << bits_);
  if (first < first_) first = std::max(first - margin, -top);
  if (end > held_end) end = std::min(end + margin, top + 1);
  first = std::min(first, first_);
  end = std::max(end, held_end);
  std::vector<std::uint32_t> wider(static_cast<std::size_t>(end - first), 0);
  std::copy(counts_.begin(), counts_.end(), wider.begin() + (first_ - first));
  counts_ = std::move(wider);
  first_ = first;
}

bool QuantileSketch::operator==(const QuantileSketch& other) const {
  if (bits_ != other.bits_ || count_ != other.count_) return false;
  const auto count_at = [](const QuantileSketch& s, std::int32_t index) -> std::uint32_t {
    const auto offset = static_cast<std::size_t>(index - s.first_);
    return offset < s.counts_.size() ? s.counts_[offset] : 0;
  };
  const std::int32_t from = std::min(first_, other.first_);
  const std::int32_t to = std::max(first_ + static_cast<std::int32_t>(counts_.size()),
                                   other.first_ + static_cast<std::int32_t>(other.counts_.size()));
  for (std::int32_t index = from; index < to; ++index) {
    if (count_at(*this, index) != count_at(other, index)) return false;
  }
  return true;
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
  for (std::size_t k = 0; k < n; ++k) {
    if (!(q[k] >= 0 && q[k] <= 100) || (k > 0 && q[k] < q[k - 1])) {
      throw std::invalid_argument("percentiles lie in 0 to 100, in increasing order");
    }
  }
  if (count_ == 0) {
    std::fill_n(out, n, 0.0);
    return;
  }
  // The ranks first, then one walk over the counts (the ranks do not fall).
  std::size_t i = 0;
  std::uint64_t seen = counts_[0];
  for (std::size_t k = 0; k < n; ++k) {
    const auto rank = std::clamp<std::uint64_t>(static_cast<std::uint64_t>(std::ceil(q[k] * static_cast<double>(count_) / 100)), 1, count_);
    while (seen < rank) seen += counts_[++i];
    out[k] = value_of(first_ + static_cast<std::int32_t>(i));
  }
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
