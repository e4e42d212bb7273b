#pragma once

// Plain hints for the TOML syntax errors that people make most often in a
// plan: thousands separators and decimal commas in numbers, percent and
// currency signs, leading zeros, blanks in numbers, text without quotes, a
// missing closing quote, a child without its double brackets.

#include <string>
#include <string_view>

namespace zor::planfile {

// The hint for toml++'s error `description` on `line` (the text of the
// line where it was found, without its line end); empty when none fits.
std::string syntax_hint(std::string_view line, std::string_view description);

// Whether two neighbouring values of a list, written as `first`, then
// `between`, then `second`, look like one number with a thousands
// separator: "12" "," "500" (TOML reads [12,500] as the two values 12 and
// 500).
bool looks_like_thousands(std::string_view first, std::string_view between, std::string_view second);

}  // namespace zor::planfile
