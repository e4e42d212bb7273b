#include "risk/portable_math.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

namespace zor::risk {
namespace {

// The distance in units in the last place between two finite doubles of the
// same sign.
std::int64_t ulps_apart(double a, double b) {
  const auto ia = static_cast<std::int64_t>(std::bit_cast<std::uint64_t>(a));
  const auto ib = static_cast<std::int64_t>(std::bit_cast<std::uint64_t>(b));
  return ia > ib ? ia - ib : ib - ia;
}

TEST(PortableExp, WithinOneUlpOfTheLibraryOverTheWholeRange) {
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> moderate(-50.0, 50.0);
  std::uniform_real_distribution<double> wide(-745.0, 709.7);
  std::uniform_real_distribution<double> small(-1e-6, 1e-6);
  std::int64_t worst = 0;
  for (int i = 0; i < 300000; ++i) {
    for (const double x : {moderate(random), wide(random), small(random)}) {
      const double mine = portable_exp(x);
      const double library = std::exp(x);
      if (library == 0 || library < std::numeric_limits<double>::min()) continue;  // subnormal below
      worst = std::max(worst, ulps_apart(mine, library));
      ASSERT_LE(ulps_apart(mine, library), 1) << "x = " << x;
    }
  }
  EXPECT_LE(worst, 1);
}

TEST(PortableExp, ExactAndSpecialValues) {
  EXPECT_EQ(portable_exp(0.0), 1.0);
  EXPECT_EQ(portable_exp(-0.0), 1.0);
  EXPECT_LE(ulps_apart(portable_exp(1.0), std::exp(1.0)), 1);
  EXPECT_EQ(portable_exp(710.0), std::numeric_limits<double>::infinity());
  EXPECT_EQ(portable_exp(-746.0), 0.0);
  EXPECT_TRUE(std::isnan(portable_exp(std::numeric_limits<double>::quiet_NaN())));
  // Near the ends of the range, where 2^k alone is out of range.
  for (const double x : {709.7, 709.78, -708.0, -720.0, -740.0}) {
    EXPECT_LE(ulps_apart(portable_exp(x), std::exp(x)), 1) << x;
  }
}

TEST(PortableLog, WithinOneUlpOfTheLibraryOverTheWholeRange) {
  std::mt19937_64 random(11);
  std::uniform_real_distribution<double> mantissa(1.0, 2.0);
  std::uniform_int_distribution<int> exponent(-1074, 1023);
  std::uniform_real_distribution<double> near_one(1 - 1e-5, 1 + 1e-5);
  for (int i = 0; i < 300000; ++i) {
    for (const double x : {std::ldexp(mantissa(random), exponent(random)), near_one(random)}) {
      if (x == 0 || std::isinf(x)) continue;
      ASSERT_LE(ulps_apart(portable_log(x), std::log(x)), 1) << "x = " << x;
    }
  }
}

TEST(PortableLog, ExactAndSpecialValues) {
  EXPECT_EQ(portable_log(1.0), 0.0);
  EXPECT_EQ(portable_log(2.0), std::log(2.0));
  EXPECT_EQ(portable_log(0.0), -std::numeric_limits<double>::infinity());
  EXPECT_TRUE(std::isnan(portable_log(-1.0)));
  EXPECT_EQ(portable_log(std::numeric_limits<double>::infinity()), std::numeric_limits<double>::infinity());
  EXPECT_EQ(portable_log(std::numeric_limits<double>::denorm_min()), std::log(std::numeric_limits<double>::denorm_min()));
}

}  // namespace
}  // namespace zor::risk

namespace zor::risk {
namespace {

// Two exps at once give the bits of one at a time, also where one of the
// two is beyond the vector's range.
TEST(PortableMath, ExpOfAPairIsExpOfEach) {
  std::mt19937_64 random(11);
  std::uniform_real_distribution<double> wide(-800, 800), narrow(-3, 3);
  for (int i = 0; i < 200000; ++i) {
    const double x0 = i % 3 == 0 ? wide(random) : narrow(random);
    const double x1 = i % 5 == 0 ? wide(random) : narrow(random);
    double e0 = 0, e1 = 0;
    portable_exp_pair(x0, x1, e0, e1);
    ASSERT_EQ(std::bit_cast<std::uint64_t>(e0), std::bit_cast<std::uint64_t>(portable_exp(x0))) << x0;
    ASSERT_EQ(std::bit_cast<std::uint64_t>(e1), std::bit_cast<std::uint64_t>(portable_exp(x1))) << x1;
  }
}

}  // namespace
}  // namespace zor::risk
