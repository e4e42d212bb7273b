#pragma once

// The decimal digits of a stored binary value, exactly, and their rounding
// half away from zero. Printed numbers are rounded on these digits and never
// by arithmetic on the binary value, so that a single holding 2.67499995...
// prints 2.67 and 0.125 prints 0.13.

#include <cstddef>
#include <cstring>
#include <string>

namespace zor {

// A decimal magnitude 0.d1 d2 ... dn x 10^point with its sign. The digits
// carry no leading zeros; zero has none at all.
struct ExactDecimal {
  static constexpr std::size_t kCapacity = 800;  // enough for any double

  bool negative = false;
  int point = 0;
  std::size_t count = 0;
  char digits[kCapacity];

  bool is_zero() const { return count == 0; }
  char digit(std::ptrdiff_t index) const {
    return index >= 0 && static_cast<std::size_t>(index) < count ? digits[index] : '0';
  }

  // Copies another value (only the digits in use).
  void assign(const ExactDecimal& other) {
    negative = other.negative;
    point = other.point;
    count = other.count;
    std::memcpy(digits, other.digits, count);
  }

  // Keeps the first `keep` significant digits, rounding half away from
  // zero on the digits dropped; a carry out of the first digit raises the
  // point. keep <= 0 rounds against the digit before the first one.
  void round_to_significant(std::ptrdiff_t keep);
  // Rounds to `decimals` places after the point, half away from zero.
  void round_to_decimals(int decimals) { round_to_significant(static_cast<std::ptrdiff_t>(point) + decimals); }
};

// The exact value of a finite double (a single converted to double keeps
// its value, so this serves both).
void exact_decimal(double value, ExactDecimal& out);

// A single's magnitude rounded half away from zero at `decimals` places,
// straight from its binary digits (exact, in 64-bit integers); false when
// the result would not fit and exact_decimal() and rounding must do it.
bool single_at_decimals(float value, int decimals, ExactDecimal& out);

// The value of a double as the program takes it for printing: rounded to
// 16 significant digits, half away from zero.
void double_decimal(double value, ExactDecimal& out);

// The exponent of a number printed in exponent form: the letter ("E", or
// "D" for a double through a picture), the sign and at least two digits.
void append_exponent(std::string& out, char letter, int exponent);

}  // namespace zor
