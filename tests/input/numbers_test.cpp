/*
 * Pins how doubles narrow to the stored 16-bit and single types: ties go to the even neighbour,
 * and a value that does not fit throws RunError.
 */
#include "base/stored_numbers.h"

#include <gtest/gtest.h>

#include <limits>

namespace zor {
namespace {

TEST(StoreInt16, RoundsHalvesToTheEvenNeighbour) {
  const struct { double in; int out; } cases[] = {
      {2.5, 2}, {3.5, 4}, {-2.5, -2}, {0.5, 0}, {1.5, 2}, {17.5, 18}, {16.5, 16}, {2.4999, 2}, {-32768, -32768}, {32767.4, 32767},
  };
  for (const auto& c : cases) EXPECT_EQ(store_int16(c.in), c.out) << c.in;
}

TEST(StoreInt16, OutOfRangeIsOverflow) {
  // 32767.4 still rounds down into range, but the tie 32767.5 goes to even 32768, one too many.
  for (double v : {32767.5, 40000.0, -32768.6, std::numeric_limits<double>::quiet_NaN()}) {
    EXPECT_THROW(store_int16(v), RunError) << v;
  }
}

TEST(StoreSingle, RoundsToSingleAndRefusesInfinity) {
  EXPECT_EQ(store_single(0.1), 0.1f);
  EXPECT_THROW(store_single(1e39), RunError);
  EXPECT_THROW(store_single(std::numeric_limits<double>::infinity()), RunError);
}

}  // namespace
}  // namespace zor
