/*
 * Checks how floating-point values become decimal digits, how those digits are rounded, and a
 * faster route for singles. A value is held as a digit string that starts right after a decimal
 * point, with point shifting it by powers of ten: 125 with point 0 is 0.125, and 1 with point 23
 * is 1e22. exact_decimal fills such a record and the rounding calls shorten it in place. The last
 * test sends the same input down both routes and wants equal records.
 */
#include "print/exact_decimal.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <random>
#include <string>

namespace zor {
namespace {

std::string digits_of(const ExactDecimal& d) { return std::string(d.digits, d.count); }

struct ExpansionCase {
  double value;
  const char* digits;
  int point;
};

TEST(ExactDecimal, HoldsEveryDigitOfTheBinaryValue) {
  // Widening a single to double keeps its value, so these digits show what the single really
  // holds. Singles near 1234567890 lie 128 apart, which is why that literal comes out as
  // 1234567936.
  const ExpansionCase cases[] = {
      {0.1, "1000000000000000055511151231257827021181583404541015625", 0},
      {static_cast<double>(2.675f), "26749999523162841796875", 1},
      {0.125, "125", 0},
      {1234567936.0, "1234567936", 10},
      {1e22, "1", 23},
      {1234567890.0f, "1234567936", 10},
      {static_cast<double>(1e-40f), "999994610111475958152591905227349949604220526961919185041279068749432712426283842432894743978977203369140625", -40},
  };
  for (const auto& c : cases) {
    ExactDecimal d;
    exact_decimal(c.value, d);
    EXPECT_EQ(digits_of(d), c.digits) << c.value;
    EXPECT_EQ(d.point, c.point) << c.value;
  }
}

struct ExtremeCase {
  double value;
  std::size_t count;
  int point;
  const char* first_digits;
  const char* last_digits;
};

TEST(ExactDecimal, ReachesTheLargestAndSmallestDoubles) {
  const ExtremeCase cases[] = {
      {std::numeric_limits<double>::max(), 309, 309, "17976931348623157081", "4124858368"},
      {std::numeric_limits<double>::denorm_min(), 751, -323, "49406564584124654417", "3447265625"},
      {std::numeric_limits<double>::min(), 715, -307, "22250738585072013830", "6728515625"},
  };
  for (const auto& c : cases) {
    ExactDecimal d;
    exact_decimal(c.value, d);
    const std::string digits = digits_of(d);
    EXPECT_EQ(d.count, c.count) << c.value;
    EXPECT_EQ(d.point, c.point) << c.value;
    EXPECT_EQ(digits.substr(0, 20), c.first_digits) << c.value;
    EXPECT_EQ(digits.substr(digits.size() - 10), c.last_digits) << c.value;
  }
}

struct RoundCase {
  const char* digits;
  int point;
  int keep;
  const char* rounded;
  int rounded_point;
};

TEST(ExactDecimal, RoundsHalfAwayFromZero) {
  // To round at a number of decimals, keep is point plus decimals. 0.05 has point -1, so at no
  // decimals keep is -1 and the result is zero; 0.5 has keep 0, and its dropped 5 still carries
  // into a new leading 1.
  const RoundCase cases[] = {
      {"125", 0, 2, "13", 0},       // 0.125 at two decimals
      {"2675", 1, 3, "268", 1},
      {"26749", 1, 3, "267", 1},
      {"9995", 1, 3, "1", 2},       // the carry out raises the point
      {"5", 0, 0, "1", 1},          // 0.5 at no decimals
      {"4999", 0, 0, "", 0},
      {"5", -1, -1, "", 0},         // 0.05 at no decimals
      {"123", 3, 5, "123", 3},      // nothing to drop
      {"1204", 4, 3, "12", 4},      // trailing zeros dropped
  };
  for (const auto& c : cases) {
    ExactDecimal d;
    d.count = std::string(c.digits).size();
    std::copy(c.digits, c.digits + d.count, d.digits);
    d.point = c.point;
    d.round_to_significant(c.keep);
    EXPECT_EQ(digits_of(d), c.rounded) << c.digits << " keep " << c.keep;
    // A zero has no digits left, so its point means nothing and is not compared.
    if (!d.is_zero()) {
      EXPECT_EQ(d.point, c.rounded_point) << c.digits << " keep " << c.keep;
    }
  }
}

TEST(ExactDecimal, DoubleIsTakenToSixteenSignificantDigits) {
  ExactDecimal d;
  double_decimal(2.675, d);  // 2.67499999999999982236431605997495353221893310546875
  EXPECT_EQ(digits_of(d), "2675");
  double_decimal(1e15 + 0.5, d);
  // The value is 1000000000000000.5, and the dropped 5 lifts the sixteenth digit from 0 to 1.
  EXPECT_EQ(digits_of(d), "1000000000000001");
  EXPECT_EQ(d.point, 16);
}

// The shortcut from the single's bits gives what the full expansion and
// its rounding give, over singles of every size.
TEST(ExactDecimal, SingleShortcutAgreesWithTheFullExpansion) {
  std::mt19937 random(11);
  int taken = 0;
  for (int trial = 0; trial < 300000; ++trial) {
    const auto value = std::bit_cast<float>(static_cast<std::uint32_t>(random()));
    if (!std::isfinite(value)) continue;
    const int decimals = static_cast<int>(random() % 14);
    ExactDecimal fast;
    // False means the shortcut does not take this value at this number of decimals. Such trials
    // are skipped, so the count at the end has to prove that enough were compared.
    if (!single_at_decimals(value, decimals, fast)) continue;
    ++taken;
    ExactDecimal full;
    exact_decimal(value, full);
    full.round_to_decimals(decimals);
    ASSERT_EQ(fast.negative, full.negative) << value;
    ASSERT_EQ(digits_of(fast), digits_of(full)) << value << " at " << decimals;
    if (!full.is_zero()) {
      ASSERT_EQ(fast.point, full.point) << value << " at " << decimals;
    }
  }
  EXPECT_GT(taken, 50000);  // about a third of all bit patterns
}

}  // namespace
}  // namespace zor
