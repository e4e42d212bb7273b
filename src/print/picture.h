#pragma once

#include <string>
#include <string_view>

namespace zor {

// A picture: one numeric field ("#", "," and a "." followed by "#") with
// literal characters before and after it.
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
std::string through_picture(const Picture& picture, float value);
std::string through_picture_double(const Picture& picture, double value);

}  // namespace zor
