#pragma once

#include <cstdint>
#include <string>

namespace zor {

// Number text: a sign position ("-" or a blank) and the digits, so 0 gives
// " 0", 12 gives " 12" and -5 gives "-5".
std::string number_text(std::int16_t value);
// The same for a whole-number expression of 16-bit values (a count + 1).
std::string number_text(int value);
// A single: the sign position, then 7 significant digits rounded half away
// from zero on the exact stored value, without trailing zeros and without a
// zero before the point (" .5", " 123.4567"). The exponent form (" 1E+07",
// " 1.234E-05") when more than seven digits would stand before the point or
// the last digit would lie more than seven places after it. A value that is
// not finite ends the run with "Overflow".
std::string number_text(float value);

}  // namespace zor
