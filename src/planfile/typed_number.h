#pragma once

// Numbers as people type them, given as text where a plan asks for a
// number: "5%", "5 %", "$25,850", "25 850" (a blank, a thin space or a
// no-break space between groups of three). A number value is read by the
// plan reader itself; this reads the text forms only.

#include <optional>
#include <string>
#include <string_view>

namespace zor::planfile {

// What a number field holds, for the signs its text may carry.
enum class NumberUnit {
  plain,    // a count or a year: digits, thousands separators
  percent,  // percent a year or a share: may end with "%"
  money,    // dollars: may start with "$"
};

// A typed text read as a number: the value, or the reason it is not one
// (a sentence without the field's name).
struct TypedNumber {
  std::optional<double> value;
  std::string reason;
};

// Reads `text` (UTF-8) as a number of `unit`: blanks around it, an optional
// sign, "$" for money (before or after the sign), "%" at the end for a
// percent (a blank before it allowed), digits in well-formed groups of three
// separated by commas or by one kind of space, and a decimal point. A money
// text such as "25.850" (a point before exactly three digits, no other
// separator) is refused as ambiguous: it may be 25 dollars 85 cents or
// 25,850 dollars written with a point between the thousands.
TypedNumber read_typed_number(std::string_view text, NumberUnit unit);
// The same for a whole number: a plain number without a decimal part other
// than zeros ("4" or "4.0", not "4.5").
TypedNumber read_typed_whole(std::string_view text);

}  // namespace zor::planfile
