#pragma once

// exp and log, written out with IEEE basic
// operations and sqrt only, so that a market path has the same bits on every
// machine and with every C library. (The C library's exp and log are allowed
// to differ in the last bit between implementations and versions.) The build
// keeps every operation as written: no fused multiply-add, no fast-math.
//
// exp is table-driven (2^(j/64) and a short polynomial, no division); log
// follows the classic fdlibm algorithm (argument reduction by ln 2 in two
// parts, a minimax polynomial). Both are within one ulp of the exact value.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "risklanes/vector_form.h"

namespace zor::risk {

// 2^(j/64) for j = 0 to 63, each as the double nearest to it and the
// remainder (computed once in 60-digit decimal arithmetic).
struct ExpTableEntry {
  double hi;
  double lo;
};
inline constexpr ExpTableEntry kExpTable[64] = {
{0x1.0000000000000p+0, 0x0.0p+0},
    {0x1.02c9a3e778061p+0, -0x1.19083535b085dp-56},
    {0x1.059b0d3158574p+0, 0x1.d73e2a475b465p-55},
    {0x1.0874518759bc8p+0, 0x1.186be4bb284ffp-57},
    {0x1.0b5586cf9890fp+0, 0x1.8a62e4adc610bp-54},
    {0x1.0e3ec32d3d1a2p+0, 0x1.03a1727c57b53p-59},
    {0x1.11301d0125b51p+0, -0x1.6c51039449b3ap-54},
    {0x1.1429aaea92de0p+0, -0x1.32fbf9af1369ep-54},
    {0x1.172b83c7d517bp+0, -0x1.19041b9d78a76p-55},
    {0x1.1a35beb6fcb75p+0, 0x1.e5b4c7b4968e4p-55},
    {0x1.1d4873168b9aap+0, 0x1.e016e00a2643cp-54},
    {0x1.2063b88628cd6p+0, 0x1.dc775814a8495p-55},
    {0x1.2387a6e756238p+0, 0x1.9b07eb6c70573p-54},
    {0x1.26b4565e27cddp+0, 0x1.2bd339940e9d9p-55},
    {0x1.29e9df51fdee1p+0, 0x1.612e8afad1255p-55},
    {0x1.2d285a6e4030bp+0, 0x1.0024754db41d5p-54},
    {0x1.306fe0a31b715p+0, 0x1.6f46ad23182e4p-55},
    {0x1.33c08b26416ffp+0, 0x1.32721843659a6p-54},
    {0x1.371a7373aa9cbp+0, -0x1.63aeabf42eae2p-54},
    {0x1.3a7db34e59ff7p+0, -0x1.5e436d661f5e3p-56},
    {0x1.3dea64c123422p+0, 0x1.ada0911f09ebcp-55},
    {0x1.4160a21f72e2ap+0, -0x1.ef3691c309278p-58},
    {0x1.44e086061892dp+0, 0x1.89b7a04ef80d0p-59},
    {0x1.486a2b5c13cd0p+0, 0x1.3c1a3b69062f0p-56},
    {0x1.4bfdad5362a27p+0, 0x1.d4397afec42e2p-56},
    {0x1.4f9b2769d2ca7p+0, -0x1.4b309d25957e3p-54},
    {0x1.5342b569d4f82p+0, -0x1.07abe1db13cadp-55},
    {0x1.56f4736b527dap+0, 0x1.9bb2c011d93adp-54},
    {0x1.5ab07dd485429p+0, 0x1.6324c054647adp-54},
    {0x1.5e76f15ad2148p+0, 0x1.ba6f93080e65ep-54},
    {0x1.6247eb03a5585p+0, -0x1.383c17e40b497p-54},
    {0x1.6623882552225p+0, -0x1.bb60987591c34p-54},
    {0x1.6a09e667f3bcdp+0, -0x1.bdd3413b26456p-54},
    {0x1.6dfb23c651a2fp+0, -0x1.bbe3a683c88abp-57},
    {0x1.71f75e8ec5f74p+0, -0x1.16e4786887a99p-55},
    {0x1.75feb564267c9p+0, -0x1.0245957316dd3p-54},
    {0x1.7a11473eb0187p+0, -0x1.41577ee04992fp-55},
    {0x1.7e2f336cf4e62p+0, 0x1.05d02ba15797ep-56},
    {0x1.82589994cce13p+0, -0x1.d4c1dd41532d8p-54},
    {0x1.868d99b4492edp+0, -0x1.fc6f89bd4f6bap-54},
    {0x1.8ace5422aa0dbp+0, 0x1.6e9f156864b27p-54},
    {0x1.8f1ae99157736p+0, 0x1.5cc13a2e3976cp-55},
    {0x1.93737b0cdc5e5p+0, -0x1.75fc781b57ebcp-57},
    {0x1.97d829fde4e50p+0, -0x1.d185b7c1b85d1p-54},
    {0x1.9c49182a3f090p+0, 0x1.c7c46b071f2bep-56},
    {0x1.a0c667b5de565p+0, -0x1.359495d1cd533p-54},
    {0x1.a5503b23e255dp+0, -0x1.d2f6edb8d41e1p-54},
    {0x1.a9e6b5579fdbfp+0, 0x1.0fac90ef7fd31p-54},
    {0x1.ae89f995ad3adp+0, 0x1.7a1cd345dcc81p-54},
    {0x1.b33a2b84f15fbp+0, -0x1.2805e3084d708p-57},
    {0x1.b7f76f2fb5e47p+0, -0x1.5584f7e54ac3bp-56},
    {0x1.bcc1e904bc1d2p+0, 0x1.23dd07a2d9e84p-55},
    {0x1.c199bdd85529cp+0, 0x1.11065895048ddp-55},
    {0x1.c67f12e57d14bp+0, 0x1.2884dff483cadp-54},
    {0x1.cb720dcef9069p+0, 0x1.503cbd1e949dbp-56},
    {0x1.d072d4a07897cp+0, -0x1.cbc3743797a9cp-54},
    {0x1.d5818dcfba487p+0, 0x1.2ed02d75b3707p-55},
    {0x1.da9e603db3285p+0, 0x1.c2300696db532p-54},
    {0x1.dfc97337b9b5fp+0, -0x1.1a5cd4f184b5cp-54},
    {0x1.e502ee78b3ff6p+0, 0x1.39e8980a9cc8fp-55},
    {0x1.ea4afa2a490dap+0, -0x1.e9c23179c2893p-54},
    {0x1.efa1bee615a27p+0, 0x1.dc7f486a4b6b0p-54},
    {0x1.f50765b6e4540p+0, 0x1.9d3e12dd8a18bp-54},
    {0x1.fa7c1819e90d8p+0, 0x1.74853f3a5931ep-55},
};

// e^x, within one ulp of the exact value. x = (64 m + j) ln2 / 64 + r with
// |r| <= ln2 / 128: e^x = 2^m 2^(j/64) e^r, e^r - 1 by its Taylor series to
// r^5 (the next term is below 4e-17), no division.
inline double portable_exp(double x) {
  constexpr double kOverflow = 7.09782712893383973096e+02;
  constexpr double kUnderflow = -7.45133219101941108420e+02;
  constexpr double kSixtyFourOverLn2 = 0x1.71547652b82fep+6;
  // ln2 / 64 in two parts; the first has 32 significant bits, so that k times
  // it is exact for every k of the range.
  constexpr double kLn2Hi = 0x1.62e42fee00000p-7;
  constexpr double kLn2Lo = 0x1.a39ef35793c76p-39;
  constexpr double kRoundingShift = 0x1.8p52;  // adding it rounds to a whole number

  if (!(x == x)) return x;  // NaN
  if (x > kOverflow) return std::numeric_limits<double>::infinity();
  if (x < kUnderflow) return 0.0;
  const double kd = (x * kSixtyFourOverLn2 + kRoundingShift) - kRoundingShift;
  const auto k = static_cast<std::int64_t>(kd);
  const double r = (x - kd * kLn2Hi) - kd * kLn2Lo;
  const double p = r + r * r * (0.5 + r * (1.0 / 6 + r * (1.0 / 24 + r * (1.0 / 120))));
  const ExpTableEntry& entry = kExpTable[k & 63];
  const double y = entry.hi + (entry.hi * p + entry.lo);
  // y * 2^m, in two exact steps where 2^m alone is out of range.
  const std::int64_t m = k >> 6;  // floor(k / 64)
  auto power_of_two = [](std::int64_t e) { return std::bit_cast<double>(static_cast<std::uint64_t>(e + 1023) << 52); };
  if (m >= -1022 && m <= 1023) return y * power_of_two(m);
  const std::int64_t half = m / 2;
  return y * power_of_two(half) * power_of_two(m - half);
}

// portable_exp of two arguments at once, with the same bits: the same
// operations in the two lanes of a vector (each lane's sums and products
// rounded as the scalar ones), the table entries and the powers of two
// taken per lane. Arguments of magnitude 700 or more (where the scalar
// exp's ranges begin to matter) go through portable_exp itself.
inline void portable_exp_pair(double x0, double x1, double& e0, double& e1) {
  if (!(x0 > -700 && x0 < 700 && x1 > -700 && x1 < 700)) {
    e0 = portable_exp(x0);
    e1 = portable_exp(x1);
    return;
  }
  using Pair = double __attribute__((vector_size(16)));
  constexpr double kSixtyFourOverLn2 = 0x1.71547652b82fep+6;
  constexpr double kLn2Hi = 0x1.62e42fee00000p-7;
  constexpr double kLn2Lo = 0x1.a39ef35793c76p-39;
  constexpr double kRoundingShift = 0x1.8p52;
  const Pair x = {x0, x1};
  const Pair kd = (x * kSixtyFourOverLn2 + kRoundingShift) - kRoundingShift;
  const auto k0 = static_cast<std::int64_t>(kd[0]);
  const auto k1 = static_cast<std::int64_t>(kd[1]);
  const Pair r = (x - kd * kLn2Hi) - kd * kLn2Lo;
  const Pair p = r + r * r * (0.5 + r * (1.0 / 6 + r * (1.0 / 24 + r * (1.0 / 120))));
  const ExpTableEntry& t0 = kExpTable[k0 & 63];
  const ExpTableEntry& t1 = kExpTable[k1 & 63];
  const Pair hi = {t0.hi, t1.hi};
  const Pair lo = {t0.lo, t1.lo};
  const Pair y = hi + (hi * p + lo);
  auto power_of_two = [](std::int64_t e) { return std::bit_cast<double>(static_cast<std::uint64_t>(e + 1023) << 52); };
  const Pair scale = {power_of_two(k0 >> 6), power_of_two(k1 >> 6)};
  const Pair e = y * scale;
  e0 = e[0];
  e1 = e[1];
}

// portable_exp of many arguments, with the same bits, in the two forms of
// vector_form.h: pairs over an array (portable_exp_pair, the baseline) and
// four at a time in AVX2 lanes. Both run the scalar exp's operations in
// every lane, each rounded as there; the four-lane form differs only in how it finds k: t =
// x 64/ln2 + 1.5 2^52 lies in [2^52, 2^53), where doubles are the whole
// numbers, so t is 1.5 2^52 + k exactly, t - 1.5 2^52 is k as a double (as
// in the scalar form) and the bits of t less the bits of 1.5 2^52 are k as
// an integer (the scalar form converts the double). Four arguments with one
// of magnitude 700 or more, or not a number, go through portable_exp
// itself.
namespace exp_forms {

// x[0..n) into e[0..n), two at a time.
inline void pairs(const double* x, double* e, std::size_t n) {
  std::size_t k = 0;
  for (; k + 1 < n; k += 2) portable_exp_pair(x[k], x[k + 1], e[k], e[k + 1]);
  if (k < n) e[k] = portable_exp(x[k]);
}

#if ZOR_RISK_AVX2_FORMS
// Four exps, x[0..4) into e[0..4), in AVX2 lanes.
[[gnu::target("avx2")]] inline void quad(const double* x, double* e) {
  using Quad = double __attribute__((vector_size(32)));
  using Whole = std::uint64_t __attribute__((vector_size(32)));
  constexpr double kSixtyFourOverLn2 = 0x1.71547652b82fep+6;
  constexpr double kLn2Hi = 0x1.62e42fee00000p-7;
  constexpr double kLn2Lo = 0x1.a39ef35793c76p-39;
  constexpr double kRoundingShift = 0x1.8p52;
  constexpr std::uint64_t kShiftBits = 0x4338000000000000u;  // the bits of 1.5 2^52
  Quad v;
  __builtin_memcpy(&v, x, sizeof v);
  const Quad magnitude = v < 0 ? -v : v;
  const auto inside = magnitude < 700;  // false for a NaN
  if (!(inside[0] && inside[1] && inside[2] && inside[3])) [[unlikely]] {
    for (int j = 0; j < 4; ++j) e[j] = portable_exp(x[j]);
    return;
  }
  const Quad t = v * kSixtyFourOverLn2 + kRoundingShift;
  const Quad kd = t - kRoundingShift;
  const Whole k = (Whole)t - kShiftBits;  // k mod 2^64
  const Quad r = (v - kd * kLn2Hi) - kd * kLn2Lo;
  const Quad p = r + r * r * (0.5 + r * (1.0 / 6 + r * (1.0 / 24 + r * (1.0 / 120))));
  const Whole j = k & 63;
  const Quad hi = {kExpTable[j[0]].hi, kExpTable[j[1]].hi, kExpTable[j[2]].hi, kExpTable[j[3]].hi};
  const Quad lo = {kExpTable[j[0]].lo, kExpTable[j[1]].lo, kExpTable[j[2]].lo, kExpTable[j[3]].lo};
  const Quad y = hi + (hi * p + lo);
  // 2^floor(k / 64): |k| < 700 64/ln2 < 64 1023, so k + 64 1023 is
  // positive and its shift is floor(k / 64) + 1023, the exponent's bits.
  const Whole exponent = ((k + 64 * 1023) >> 6) << 52;
  const Quad result = y * (Quad)exponent;
  __builtin_memcpy(e, &result, sizeof result);
}
#endif

}  // namespace exp_forms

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

}  // namespace zor::risk
