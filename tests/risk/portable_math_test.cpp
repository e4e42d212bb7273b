#include "risklanes/portable_math.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <cstdio>
#include <random>
#include <utility>
#include <vector>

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

#if ZOR_RISK_AVX2_FORMS
// The four-lane form over an array: groups of four, the rest in pairs.
[[gnu::target("avx2")]] void quads(const double* x, double* e, std::size_t n) {
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4) exp_forms::quad(x + i, e + i);
  exp_forms::pairs(x + i, e + i, n - i);
}
#endif

// Both forms of many exps at once (the pairs of every x86-64 and, where the
// processor has AVX2, four at a time) give the bits of one at a time: over
// the draws' usual range, the whole range, the edges of the vector's range
// (700 and the doubles beside it), where k / 64 changes sign, the
// overflow and underflow limits, zeros, infinities and NaN, in every
// position of a group and with lengths that leave 0 to 3 over.
TEST(PortableMath, ExpsManyAtOnceAreExpOfEach) {
  std::vector<double> edges = {0.0, -0.0, 700.0, -700.0, std::nextafter(700.0, 0.0), std::nextafter(-700.0, 0.0),
                               std::nextafter(700.0, 1e3), 709.78, -745.13, 709.8, -745.2, 1e300, -1e300,
                               std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                               std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::denorm_min(),
                               -std::numeric_limits<double>::denorm_min(), 1e-300, -1e-300};
  // Where k is a multiple of 64 (2^m changes) and the rounding of x 64 / ln 2
  // sits at a half.
  for (int k = -64 * 11; k <= 64 * 11; k += 32) {
    const double x = k * (0.6931471805599453 / 64);
    for (const double d : {x, std::nextafter(x, -1e3), std::nextafter(x, 1e3), x + 0.5 * (0.6931471805599453 / 64)}) {
      edges.push_back(d);
    }
  }
  std::mt19937_64 random(13);
  std::uniform_real_distribution<double> narrow(-3, 3), wide(-760, 760), pick(0, 1);
  std::vector<double> x;
  for (int i = 0; i < 40000; ++i) {
    const double p = pick(random);
    x.push_back(p < 0.8 ? narrow(random) : p < 0.95 ? wide(random) : edges[random() % edges.size()]);
  }
  x.insert(x.end(), edges.begin(), edges.end());
  std::vector<double> expected;
  for (const double v : x) expected.push_back(portable_exp(v));
  using Form = void (*)(const double*, double*, std::size_t);
  std::vector<std::pair<const char*, Form>> forms = {{"pairs", exp_forms::pairs}};
#if ZOR_RISK_AVX2_FORMS
  if (form_available(VectorForm::avx2)) forms.emplace_back("quads", quads);
#endif
  if (!form_available(VectorForm::avx2)) {
    std::printf("this processor has no AVX2: the four-lane form not run\n");
  }
  for (const auto& [name, form] : forms) {
    for (std::size_t length : {x.size(), x.size() - 1, x.size() - 2, x.size() - 3, std::size_t{3}, std::size_t{0}}) {
      for (std::size_t start : {0, 1, 2, 3}) {
        if (start + length > x.size()) continue;
        std::vector<double> e(length + 1, -1.0);
        form(x.data() + start, e.data(), length);
        for (std::size_t i = 0; i < length; ++i) {
          ASSERT_EQ(std::bit_cast<std::uint64_t>(e[i]), std::bit_cast<std::uint64_t>(expected[start + i]))
              << name << ": x = " << x[start + i];
        }
        ASSERT_EQ(e[length], -1.0) << name << ": written past the end";
      }
    }
  }
}

}  // namespace
}  // namespace zor::risk
