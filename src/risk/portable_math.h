#pragma once

// exp, log and the standard normal quantile, written out with IEEE basic
// operations and sqrt only, so that a market path has the same bits on every
// machine and with every C library. (The C library's exp and log are allowed
// to differ in the last bit between implementations and versions.) The build
// keeps every operation as written: no fused multiply-add, no fast-math.
//
// exp and log follow the classic fdlibm algorithms (argument reduction by
// ln 2 in two parts, a minimax polynomial, error below one ulp); the normal
// quantile is Wichura's algorithm AS 241 (PPND16), relative error about
// 1e-16.

#include <bit>
#include <cstdint>
#include <limits>

namespace zor::risk {

// e^x, within one ulp of the exact value.
inline double portable_exp(double x) {
  constexpr double kOverflow = 7.09782712893383973096e+02;
  constexpr double kUnderflow = -7.45133219101941108420e+02;
  constexpr double kLn2Hi = 6.93147180369123816490e-01;
  constexpr double kLn2Lo = 1.90821492927058770002e-10;
  constexpr double kInvLn2 = 1.44269504088896338700e+00;
  constexpr double kP1 = 1.66666666666666019037e-01;
  constexpr double kP2 = -2.77777777770155933842e-03;
  constexpr double kP3 = 6.61375632143793436117e-05;
  constexpr double kP4 = -1.65339022054652515390e-06;
  constexpr double kP5 = 4.13813679705723846039e-08;

  if (!(x == x)) return x;  // NaN
  if (x > kOverflow) return std::numeric_limits<double>::infinity();
  if (x < kUnderflow) return 0.0;
  // x = k ln2 + r with |r| <= ln2 / 2 (nearly); r as hi - lo.
  const double kd = x * kInvLn2 + (x < 0 ? -0.5 : 0.5);
  const int k = static_cast<int>(kd);  // truncation: rounds x / ln2 to nearest
  const double hi = x - k * kLn2Hi;
  const double lo = k * kLn2Lo;
  const double r = hi - lo;
  const double t = r * r;
  const double c = r - t * (kP1 + t * (kP2 + t * (kP3 + t * (kP4 + t * kP5))));
  const double y = 1.0 - ((lo - (r * c) / (2.0 - c)) - hi);
  // y * 2^k, in two exact steps where 2^k alone is out of range.
  auto power_of_two = [](int e) { return std::bit_cast<double>(static_cast<std::uint64_t>(e + 1023) << 52); };
  if (k >= -1021 && k <= 1023) return y * power_of_two(k);
  const int half = k / 2;
  return y * power_of_two(half) * power_of_two(k - half);
}

// The natural logarithm, within one ulp; -infinity at 0, NaN below 0.
inline double portable_log(double x) {
  constexpr double kLn2Hi = 6.93147180369123816490e-01;
  constexpr double kLn2Lo = 1.90821492927058770002e-10;
  constexpr double kTwo54 = 1.80143985094819840000e+16;
  constexpr double kLg1 = 6.666666666666735130e-01;
  constexpr double kLg2 = 3.999999999940941908e-01;
  constexpr double kLg3 = 2.857142874366239149e-01;
  constexpr double kLg4 = 2.222219843214978396e-01;
  constexpr double kLg5 = 1.818357216161805012e-01;
  constexpr double kLg6 = 1.531383769920937332e-01;
  constexpr double kLg7 = 1.479819860511658591e-01;

  std::uint64_t bits = std::bit_cast<std::uint64_t>(x);
  std::int32_t hx = static_cast<std::int32_t>(bits >> 32);
  int k = 0;
  if (hx < 0x00100000) {  // below the smallest normal, zero or negative
    if (x == 0) return -std::numeric_limits<double>::infinity();
    if (hx < 0) return std::numeric_limits<double>::quiet_NaN();
    k -= 54;
    x *= kTwo54;  // subnormal: scale up, exactly
    bits = std::bit_cast<std::uint64_t>(x);
    hx = static_cast<std::int32_t>(bits >> 32);
  }
  if (hx >= 0x7ff00000) return x + x;  // infinity or NaN
  k += (hx >> 20) - 1023;
  hx &= 0x000fffff;
  // Normalize the mantissa into [sqrt(2)/2, sqrt(2)).
  const std::int32_t i = (hx + 0x95f64) & 0x100000;
  bits = (static_cast<std::uint64_t>(static_cast<std::uint32_t>(hx | (i ^ 0x3ff00000))) << 32) |
         (bits & 0xffffffffu);
  x = std::bit_cast<double>(bits);
  k += i >> 20;
  const double f = x - 1.0;
  const double dk = k;
  if ((0x000fffff & (2 + hx)) < 3) {  // |f| < 2^-20
    if (f == 0) return k == 0 ? 0.0 : dk * kLn2Hi + dk * kLn2Lo;
    const double r = f * f * (0.5 - 0.33333333333333333 * f);
    return k == 0 ? f - r : dk * kLn2Hi - ((r - dk * kLn2Lo) - f);
  }
  const double s = f / (2.0 + f);
  const double z = s * s;
  const double w = z * z;
  const double t1 = w * (kLg2 + w * (kLg4 + w * kLg6));
  const double t2 = z * (kLg1 + w * (kLg3 + w * (kLg5 + w * kLg7)));
  const double r = t2 + t1;
  if (((hx - 0x6147a) | (0x6b851 - hx)) > 0) {
    const double hfsq = 0.5 * f * f;
    return k == 0 ? f - (hfsq - s * (hfsq + r)) : dk * kLn2Hi - ((hfsq - (s * (hfsq + r) + dk * kLn2Lo)) - f);
  }
  return k == 0 ? f - s * (f - r) : dk * kLn2Hi - ((s * (f - r) - dk * kLn2Lo) - f);
}

// The standard normal quantile: z with P(Z <= z) = p, for p in (0, 1).
double normal_quantile(double p);

}  // namespace zor::risk
