/*
 * Turns integers and singles into text that opens with a minus sign or, for zero and above, a
 * space. A single is rounded to seven digits on its exact decimal expansion, and where the point
 * then falls decides between plain and exponent form.
 */
#include "print/number_text.h"

#include <cmath>

#include "base/run_error.h"
#include "print/exact_decimal.h"

namespace zor {
namespace {

// A single's number text holds at most seven significant digits, and in its
// plain form at most seven digits before and seven places after the point.
constexpr int kSingleDigits = 7;

}  // namespace

std::string number_text(int value) {
  std::string out(1, value < 0 ? '-' : ' ');
  // Widened before negating, since the lowest int has no positive counterpart in int.
  const long long magnitude = value < 0 ? -static_cast<long long>(value) : value;
  out += std::to_string(magnitude);
  return out;
}

std::string number_text(std::int16_t value) { return number_text(static_cast<int>(value)); }

std::string number_text(float value) {
  if (!std::isfinite(value)) throw RunError(messages::kOverflow);
  ExactDecimal decimal;
  exact_decimal(value, decimal);
  decimal.round_to_significant(kSingleDigits);

  std::string out(1, value < 0 ? '-' : ' ');
  if (decimal.is_zero()) return out + '0';

  const int count = static_cast<int>(decimal.count);
  const int point = decimal.point;
  const std::string digits(decimal.digits, decimal.count);
  // 0.01 rounds to digit 1 with point -1, two places, giving .01; 1e7 has point 8 and gives 1E+07.
  if (point <= kSingleDigits && count - point <= kSingleDigits) {
    if (point <= 0) {
      out += '.';
      out.append(static_cast<std::size_t>(-point), '0');
      out += digits;
    } else if (point < count) {
      out.append(digits, 0, static_cast<std::size_t>(point));
      out += '.';
      out.append(digits, static_cast<std::size_t>(point));
    } else {
      out += digits;
      // Digits arrive without trailing zeros: 1200000 is 12 with point 7, so five are put back.
      out.append(static_cast<std::size_t>(point - count), '0');
    }
    return out;
  }
  out += digits[0];
  if (count > 1) {
    out += '.';
    out.append(digits, 1);
  }
  append_exponent(out, 'E', point - 1);
  return out;
}

}  // namespace zor
