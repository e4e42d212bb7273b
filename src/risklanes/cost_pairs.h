#pragma once

// A child's future costs on a market path two school years at a time, in
// the baseline form's vectors of two doubles (every x86-64): the model's
// cost formulas (future_costs.h) in vectors of two consecutive years, the
// same operations as one year at a time, so the same bits.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>

#include "model/child_plan_tables.h"
#include "model/future_costs.h"

namespace zor::risk {

// School years `from` to `to` (none of them a whole first year, all from
// plan year 2 on) two at a time, from `from` on: the same formulas in
// vectors of two consecutive years' doubles (the same operations, so the
// same bits), each cost stored as the nearest single and its magnitude
// taken into `largest`. Returns how many years it priced, an even number:
// none when a cost is not a finite single (the checked stores then price
// them one by one and name the overflow).
// index_at(k) gives the path's inflation index of k, followed by that of
// k + 1; `split` is the Fall/Spring adjustment. Inlined: a child has few
// school years, and a call would cost the typical family more than the
// pairs save it.
template <class IndexOf>
[[gnu::always_inline]] inline int price_cost_pairs(const YearTable& cost_at_present, bool split, int from, int to,
                                                   const IndexOf& index_at, YearTable& cost, float& largest) {
  using Doubles2 = double __attribute__((vector_size(16)));
  using Singles2 = float __attribute__((vector_size(8)));
  using Ints2 = std::int32_t __attribute__((vector_size(8)));
  const auto present = [&cost_at_present](int k) {
    Singles2 s;
    std::memcpy(&s, &cost_at_present[static_cast<std::size_t>(k)], sizeof s);
    return __builtin_convertvector(s, Doubles2);
  };
  const auto index_of = [&index_at](int k) {
    Doubles2 d;
    std::memcpy(&d, index_at(k), sizeof d);
    return d;
  };
  constexpr std::int32_t kMagnitude = 0x7fffffff;
  // The magnitudes' bits, compared as integers: ordered as the magnitudes,
  // and a magnitude beyond the largest single (infinity, NaN) has bits
  // above the largest single's.
  Ints2 largest_bits{};
  int y = from;
  for (; y + 1 <= to; y += 2) {
    const Doubles2 priced =
        split ? split_school_year_cost(present, y, index_of) : whole_school_year_cost(present, y, index_of);
    const Singles2 stored = __builtin_convertvector(priced, Singles2);
    std::memcpy(&cost[static_cast<std::size_t>(y)], &stored, sizeof stored);
    Ints2 bits;
    std::memcpy(&bits, &stored, sizeof bits);
    const Ints2 magnitude = bits & kMagnitude;
    const Ints2 larger = magnitude > largest_bits;
    largest_bits = (magnitude & larger) | (largest_bits & ~larger);
  }
  float largest_single = std::numeric_limits<float>::max();
  std::int32_t limit_bits;
  std::memcpy(&limit_bits, &largest_single, sizeof limit_bits);
  if (largest_bits[0] > limit_bits || largest_bits[1] > limit_bits) return 0;
  for (int k = 0; k < 2; ++k) {
    const std::int32_t bits = largest_bits[k];
    std::memcpy(&largest_single, &bits, sizeof largest_single);
    largest = std::max(largest, largest_single);
  }
  return y - from;
}

}  // namespace zor::risk
