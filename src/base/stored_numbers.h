#pragma once

// The numeric storage types of the program: amounts and rates are 4-byte
// singles, counters, years and indexes 16-bit integers. Every expression is
// evaluated in double and converted when its result is stored.

#include <cmath>
#include <cstdint>

#include "base/run_error.h"

namespace zor {

// Stores a double as a single: rounds to nearest; a result that is not
// finite (beyond the single range, or NaN) ends the run with "Overflow".
inline float store_single(double value) {
  const float stored = static_cast<float>(value);
  if (!std::isfinite(stored)) throw RunError(messages::kOverflow);
  return stored;
}

// A single that adds into itself: total += amount, evaluated in double and
// stored again as a single, so that a running total reads like its formula:
//   add_to(child.total_net_growth, growth)
// stands for total = store_single(static_cast<double>(total) + growth).
inline void add_to(float& total, double amount) { total = store_single(static_cast<double>(total) + amount); }
// total -= amount, in the same way.
inline void take_from(float& total, double amount) { total = store_single(static_cast<double>(total) - amount); }

// Rounds to the nearest whole number, a half going to the even neighbour
// (2.5 gives 2, 3.5 gives 4), as every conversion to a whole number does.
inline double round_half_even(double value) { return std::nearbyint(value); }

// Stores a number as a 16-bit integer, rounded half to even; a value out of
// the 16-bit range ends the run with "Overflow".
inline std::int16_t store_int16(double value) {
  const double rounded = round_half_even(value);
  if (!(rounded >= -32768.0 && rounded <= 32767.0)) throw RunError(messages::kOverflow);
  return static_cast<std::int16_t>(rounded);
}

}  // namespace zor
