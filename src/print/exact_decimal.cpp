#include "print/exact_decimal.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace zor {

void ExactDecimal::round_to_significant(std::ptrdiff_t keep) {
  if (keep >= static_cast<std::ptrdiff_t>(count)) return;
  if (keep < 0 || (keep == 0 && digits[0] < '5')) {
    count = 0;
    point = 0;
    return;
  }
  if (keep == 0) {  // 0.5 or more of the unit just above the first digit
    digits[0] = '1';
    count = 1;
    ++point;
    return;
  }
  const bool up = digits[keep] >= '5';
  count = static_cast<std::size_t>(keep);
  if (up) {
    std::ptrdiff_t i = keep - 1;
    while (i >= 0 && digits[i] == '9') --i;
    if (i < 0) {
      digits[0] = '1';
      count = 1;
      ++point;
      return;
    }
    ++digits[i];
    count = static_cast<std::size_t>(i) + 1;  // the nines after it became zeros
  }
  while (count > 0 && digits[count - 1] == '0') --count;
}

void exact_decimal(double value, ExactDecimal& out) {
  out.negative = value < 0;  // a negative zero prints as zero
  out.count = 0;
  out.point = 0;
  const double magnitude = std::fabs(value);
  if (magnitude == 0.0) return;

  // magnitude = m x 2^e with m odd: below 2^0 its decimal expansion ends
  // exactly -e places after the point, so that many places (plus the digits
  // before the point, with one to spare) reproduce it without rounding.
  int e = 0;
  const double fraction = std::frexp(magnitude, &e);
  auto m = static_cast<std::uint64_t>(std::ldexp(fraction, 53));
  e -= 53;
  while ((m & 1U) == 0) {
    m >>= 1;
    ++e;
  }
  const int leading = static_cast<int>(std::floor(std::log10(magnitude)));
  int significant = leading + 2;
  if (e < 0) significant += -e;
  if (significant < 1) significant = 1;

  char text[ExactDecimal::kCapacity + 16];
  const auto result = std::to_chars(text, text + sizeof text, magnitude, std::chars_format::scientific, significant - 1);
  // text is "d.ddd...e+XX" (or "de+XX" when only one digit was asked for)
  const char* p = text;
  std::size_t count = 0;
  while (p < result.ptr && *p != 'e') {
    if (*p != '.' && count < ExactDecimal::kCapacity) out.digits[count++] = *p;
    ++p;
  }
  int exponent = 0;
  std::from_chars(p + 2, result.ptr, exponent);
  if (p[1] == '-') exponent = -exponent;
  while (count > 0 && out.digits[count - 1] == '0') --count;
  out.count = count;
  out.point = exponent + 1;
}

bool single_at_decimals(float value, int decimals, ExactDecimal& out) {
  static constexpr std::uint64_t kPowersOfTen[] = {
      1ULL, 10ULL, 100ULL, 1000ULL, 10000ULL, 100000ULL, 1000000ULL, 10000000ULL,
      100000000ULL, 1000000000ULL, 10000000000ULL, 100000000000ULL, 1000000000000ULL,
  };
  if (decimals < 0 || decimals > 12 || !std::isfinite(value)) return false;
  out.negative = value < 0;
  out.count = 0;
  out.point = 0;

  // magnitude = m x 2^e with m below 2^24, read from the single's bits;
  // scaled = m x 10^decimals stays below 2^64, and so does the rounded
  // result when it is accepted.
  const auto bits = std::bit_cast<std::uint32_t>(value);
  const auto biased = static_cast<int>((bits >> 23) & 0xFFU);
  std::uint64_t m = bits & 0x7FFFFFU;
  if (m == 0 && biased == 0) return true;
  int e = -149;  // a subnormal single
  if (biased != 0) {
    m |= 0x800000U;
    e = biased - 150;
  }
  const std::uint64_t scaled = m * kPowersOfTen[decimals];
  std::uint64_t units = 0;
  if (e >= 0) {
    if (e >= 40 || (scaled >> (63 - e)) != 0) return false;
    units = scaled << e;
  } else {
    const int shift = -e;
    if (shift >= 64) return false;
    const std::uint64_t remainder = scaled & ((std::uint64_t{1} << shift) - 1);
    units = (scaled >> shift) + (remainder >= (std::uint64_t{1} << (shift - 1)) ? 1 : 0);
  }
  if (units == 0) return true;

  const auto result = std::to_chars(out.digits, out.digits + ExactDecimal::kCapacity, units);
  std::size_t count = static_cast<std::size_t>(result.ptr - out.digits);
  out.point = static_cast<int>(count) - decimals;
  while (count > 0 && out.digits[count - 1] == '0') --count;
  out.count = count;
  return true;
}

void double_decimal(double value, ExactDecimal& out) {
  exact_decimal(value, out);
  out.round_to_significant(16);
}

void append_exponent(std::string& out, char letter, int exponent) {
  out += letter;
  out += exponent < 0 ? '-' : '+';
  const int magnitude = exponent < 0 ? -exponent : exponent;
  if (magnitude < 10) out += '0';
  out += std::to_string(magnitude);
}

}  // namespace zor
