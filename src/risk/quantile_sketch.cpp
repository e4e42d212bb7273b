#include "risk/quantile_sketch.h"

#include <bit>
#include <cmath>
#include <stdexcept>

namespace zor::risk {

namespace {

constexpr int kKeyShift = 52 - QuantileSketch::kMantissaBits;

}  // namespace

std::uint32_t QuantileSketch::key_of(double magnitude) {
  return static_cast<std::uint32_t>(std::bit_cast<std::uint64_t>(magnitude) >> kKeyShift);
}

double QuantileSketch::value_of(std::uint32_t key) {
  const double lower = std::bit_cast<double>(static_cast<std::uint64_t>(key) << kKeyShift);
  const double upper = std::bit_cast<double>(static_cast<std::uint64_t>(key + 1) << kKeyShift);
  if (std::isinf(upper)) return lower;  // the top bucket of the finite doubles
  return 2 * lower * (upper / (lower + upper));
}

void QuantileSketch::Store::add(std::uint32_t key, std::uint64_t n) {
  if (counts.empty()) {
    first = key;
    counts.assign(1, 0);
  } else if (key < first) {
    counts.insert(counts.begin(), first - key, 0);
    first = key;
  } else if (key - first >= counts.size()) {
    counts.resize(key - first + 1, 0);
  }
  counts[key - first] += n;
}

void QuantileSketch::add(double value) {
  if (!std::isfinite(value)) throw std::invalid_argument("a percentile of a value that is not finite");
  ++count_;
  const double magnitude = std::fabs(value);
  if (magnitude < kZeroBelow) {
    ++zero_;
  } else {
    (value < 0 ? negative_ : positive_).add(key_of(magnitude), 1);
  }
}

void QuantileSketch::merge(const QuantileSketch& other) {
  for (const auto& [mine, theirs] : {std::pair{&positive_, &other.positive_}, std::pair{&negative_, &other.negative_}}) {
    for (std::size_t i = 0; i < theirs->counts.size(); ++i) {
      if (theirs->counts[i] != 0) mine->add(theirs->first + static_cast<std::uint32_t>(i), theirs->counts[i]);
    }
  }
  zero_ += other.zero_;
  count_ += other.count_;
}

double QuantileSketch::percentile(double q) const {
  if (!(q >= 0 && q <= 100)) throw std::invalid_argument("a percentile lies in 0 to 100");
  if (count_ == 0) return 0;
  // Nearest rank, 1-based; ceil(q n / 100) computed without rounding error
  // for the usual q (an integer or a half).
  const double exact = q * static_cast<double>(count_) / 100;
  std::uint64_t rank = static_cast<std::uint64_t>(std::ceil(exact));
  if (rank < 1) rank = 1;
  if (rank > count_) rank = count_;
  // The negative buckets from the largest magnitude down, then zero, then
  // the positive ones upwards.
  std::uint64_t seen = 0;
  for (std::size_t i = negative_.counts.size(); i-- > 0;) {
    seen += negative_.counts[i];
    if (seen >= rank) return -value_of(negative_.first + static_cast<std::uint32_t>(i));
  }
  seen += zero_;
  if (seen >= rank) return 0;
  for (std::size_t i = 0; i < positive_.counts.size(); ++i) {
    seen += positive_.counts[i];
    if (seen >= rank) return value_of(positive_.first + static_cast<std::uint32_t>(i));
  }
  return value_of(positive_.first + static_cast<std::uint32_t>(positive_.counts.size() - 1));
}

}  // namespace zor::risk
