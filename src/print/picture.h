#pragma once

#include <string>
#include <string_view>

namespace zor {

// A picture: one numeric field ("#", "," and a "." followed by "#") with
// literal characters before and after it. The field begins at the first "#";
// every "#" and "," before the point is one integer position, a "," turns on
// grouping in threes (it is not printed where it stands, also when it closes
// the picture as in " $###,"). A text without any "#" holds no field and
// ends the run with "Illegal function call".
class Picture {
 public:
  explicit Picture(std::string_view text);

  const std::string& text() const { return text_; }
  const std::string& before() const { return before_; }
  const std::string& after() const { return after_; }
  int integer_positions() const { return integer_positions_; }
  int decimals() const { return decimals_; }
  bool grouping() const { return grouping_; }

 private:
  std::string text_, before_, after_;
  int integer_positions_ = 0;
  int decimals_ = 0;
  bool grouping_ = false;
};

// The four pictures of the run and the two-digit picture.
const Picture& whole_amount_picture();   // "###,### "
const Picture& wide_amount_picture();    // "#####,###"
const Picture& percent_picture();        // "##.## %"
const Picture& small_percent_picture();  // "#.## %"
const Picture& two_digit_picture();      // "##"

// A number printed through a picture, as the text the printer receives. A
// single is taken as the exact number it holds; a double to 16 significant
// digits, and its exponent form of the overflow marking uses "D".
//
// The magnitude is rounded half away from zero at the field's decimals and
// right-aligned in the field ("###,### " gives "    124 " for 123.5); a
// negative value keeps its "-" also when it rounds to zero. A number wider
// than the field by 1 to 4 positions prints in full after a "%"; a wider one
// after a "%" in exponent form ("% 123457E+04 "). A value that is not finite
// ends the run with "Overflow".
std::string through_picture(const Picture& picture, float value);
std::string through_picture_double(const Picture& picture, double value);
// The same, appended to a text.
void append_through_picture(std::string& out, const Picture& picture, float value);
void append_through_picture_double(std::string& out, const Picture& picture, double value);

}  // namespace zor
