#pragma once

// The numbers of K market paths' years side by side: a vector of one single
// (or double, or truth) of each of K lanes, with the operations the funding
// account years are written in (see OneAmount in model/simulation.h):
// LaneStores<K> is the stores' policy of a child's years run on K paths at
// once with unchecked stores.
//
// Why the bits are a scalar run's: every operation is an IEEE basic one
// (+ - * / of doubles, the conversion of a single to a double and of a
// double to the nearest single), which gives in a vector lane the very
// bits it gives in a scalar register, and the year's rules state the same
// operations in the same order for both (no fused multiply-add: the build
// contracts nothing, and no form here is compiled for FMA). A choice
// (where) takes the bits of one of two values already rounded, as the
// scalar branch would.
//
// Include it only where every function taking or returning these vectors
// is inlined (lane_years.h): a vector of eight singles or four doubles is
// passed in other registers with AVX than without, so no call may pass one
// between the forms (the lanes' rules are always inlined, see
// run_funding_years).

#include <cstdint>
#include <cstring>
#include <utility>

#include "model/simulation.h"

namespace zor::risk {

template <int K>
struct LaneVectors {
  typedef float Singles __attribute__((vector_size(4 * K)));
  typedef double Doubles __attribute__((vector_size(8 * K)));
  typedef std::int32_t Ints __attribute__((vector_size(4 * K)));
};

// The funding account years' numbers and stores for K lanes, unchecked
// (used only where no store can overflow; see kUncheckedLimit).
template <int K>
struct LaneStores {
  static_assert(K == 4 || K == 8, "four or eight lanes");
  using Single = typename LaneVectors<K>::Singles;
  using Double = typename LaneVectors<K>::Doubles;
  // A comparison's truth in each lane: all bits set where it holds, else 0.
  using Mask = typename LaneVectors<K>::Ints;

  [[gnu::always_inline]] static Double wide(const Single& s) { return __builtin_convertvector(s, Double); }
  // The nearest single, as static_cast<float> (UncheckedStores).
  [[gnu::always_inline]] static Single single(const Double& d) {
    if constexpr (K == 8) {
      // Four lanes at a time, the halves joined in registers (the compiler
      // would join the two conversions through memory).
      using Double4 = typename LaneVectors<4>::Doubles;
      using Single4 = typename LaneVectors<4>::Singles;
      const Double4 low = __builtin_shufflevector(d, d, 0, 1, 2, 3);
      const Double4 high = __builtin_shufflevector(d, d, 4, 5, 6, 7);
      return __builtin_shufflevector(__builtin_convertvector(low, Single4), __builtin_convertvector(high, Single4), 0,
                                     1, 2, 3, 4, 5, 6, 7);
    } else {
      return __builtin_convertvector(d, Single);
    }
  }
  static void name(StoreSite&, const char*) {}

  // Whether the mask holds in some lane, in every lane: its words taken 64
  // bits at a time.
  [[gnu::always_inline]] static bool any(const Mask& m) {
    std::uint64_t words[K / 2];
    std::memcpy(words, &m, sizeof words);
    std::uint64_t either = 0;
    for (const std::uint64_t w : words) either |= w;
    return either != 0;
  }
  [[gnu::always_inline]] static bool all(const Mask& m) {
    std::uint64_t words[K / 2];
    std::memcpy(words, &m, sizeof words);
    std::uint64_t both = ~std::uint64_t{0};
    for (const std::uint64_t w : words) both &= w;
    return both == ~std::uint64_t{0};
  }
  // a's bits where m holds, b's elsewhere.
  [[gnu::always_inline]] static Single where(const Mask& m, const Single& a, const Single& b) {
    Mask ai;
    Mask bi;
    std::memcpy(&ai, &a, sizeof ai);
    std::memcpy(&bi, &b, sizeof bi);
    const Mask chosen = (ai & m) | (bi & ~m);
    Single s;
    std::memcpy(&s, &chosen, sizeof s);
    return s;
  }

  // The singles of_lane(0) to of_lane(K - 1) in a vector.
  template <class OfLane>
  [[gnu::always_inline]] static Single gather(const OfLane& of_lane) {
    return gather(of_lane, std::make_integer_sequence<int, K>{});
  }
  template <class OfLane, int... k>
  [[gnu::always_inline]] static Single gather(const OfLane& of_lane, std::integer_sequence<int, k...>) {
    return Single{of_lane(k)...};
  }
  // Every lane `value`.
  [[gnu::always_inline]] static Single every(float value) { return gather([value](int) { return value; }); }
};

}  // namespace zor::risk
