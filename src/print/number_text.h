#pragma once

#include <cstdint>
#include <string>

namespace zor {

// Number text: a sign position ("-" or a blank) and the digits.
std::string number_text(std::int16_t value);
// A single: 7 significant digits, plain or exponent form.
std::string number_text(float value);

}  // namespace zor
