#pragma once

// Statistics over paths besides percentiles: a mean whose sum is added in a
// fixed order (path order within a chunk, chunk order between chunks: the
// driver merges chunks in that order), and a count of successes for a
// chance.

#include <cmath>
#include <cstdint>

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

}  // namespace zor::risk
