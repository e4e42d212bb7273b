#include "print/picture.h"

#include <gtest/gtest.h>

#include <limits>

#include "base/run_error.h"
#include "support/visible_blanks.h"

namespace zor {
namespace {

using zortest::blanks;
using zortest::shown;

struct FieldCase {
  const char* text;
  const char* before;
  int integer_positions;
  int decimals;
  bool grouping;
  const char* after;
};

TEST(Picture, ReadsTheNumericFieldAndItsLiterals) {
  const FieldCase cases[] = {
      {"###,### ", "", 7, 0, true, "·"},
      {"#####,###", "", 9, 0, true, ""},
      {"##.## %", "", 2, 2, false, "·%"},
      {"#.## %", "", 1, 2, false, "·%"},
      {"##", "", 2, 0, false, ""},
      {"$ ###", "$·", 3, 0, false, ""},           // trust picture, three "#"
      {"·$###,", "·$", 4, 0, true, ""},           // rollover picture: the closing "," groups
      {"##.", "", 2, 0, false, "."},              // a point without "#" after it is literal
      {".##", ".", 2, 0, false, ""},              // the field begins at the first "#"
      {"#.##,", "", 1, 2, false, ","},            // a "," after the decimals is literal
      {"#,#,#", "", 5, 0, true, ""},
  };
  for (const auto& c : cases) {
    const Picture picture(blanks(c.text));
    EXPECT_EQ(picture.text(), blanks(c.text));
    EXPECT_EQ(picture.before(), blanks(c.before)) << c.text;
    EXPECT_EQ(picture.integer_positions(), c.integer_positions) << c.text;
    EXPECT_EQ(picture.decimals(), c.decimals) << c.text;
    EXPECT_EQ(picture.grouping(), c.grouping) << c.text;
    EXPECT_EQ(picture.after(), blanks(c.after)) << c.text;
  }
}

TEST(Picture, TheRunPicturesHoldTheirTexts) {
  EXPECT_EQ(whole_amount_picture().text(), "###,### ");
  EXPECT_EQ(wide_amount_picture().text(), "#####,###");
  EXPECT_EQ(percent_picture().text(), "##.## %");
  EXPECT_EQ(small_percent_picture().text(), "#.## %");
  EXPECT_EQ(two_digit_picture().text(), "##");
}

TEST(Picture, TextWithoutAFieldIsAnIllegalFunctionCall) {
  try {
    Picture picture("$ %");
    ADD_FAILURE() << "accepted a picture without a field";
  } catch (const RunError& error) {
    EXPECT_STREQ(error.what(), "Illegal function call");
  }
}

struct PrintCase {
  const char* picture;
  float value;
  const char* printed;
};

void expect_printed(const PrintCase& c) {
  EXPECT_EQ(shown(through_picture(Picture(blanks(c.picture)), c.value)), c.printed)
      << "picture \"" << c.picture << "\" value " << c.value;
}

TEST(ThroughPicture, TableOfExamples) {
  const PrintCase cases[] = {
      {"###,### ", 0.0f, "······0·"},
      {"###,### ", 0.5f, "······1·"},
      {"###,### ", -0.4f, "·····-0·"},
      {"###,### ", 123.5f, "····124·"},
      {"###,### ", 999999.0f, "999,999·"},
      {"###,### ", -999999.0f, "%-999,999·"},
      {"#####,###", -5.0f, "·······-5"},
      {"##.## %", 7.5f, "·7.50·%"},
      {"##.## %", 12.345f, "12.35·%"},
      {"##.## %", 9.995f, "·9.99·%"},
      {"##.## %", 100.0f, "%100.00·%"},
      {"##.## %", 0.5f, "·0.50·%"},
      {"#.## %", 5.25f, "5.25·%"},
      {"#.## %", 9.999f, "%10.00·%"},
      {"#.## %", 0.004f, "0.00·%"},
      {"#.## %", -0.5f, "-.50·%"},
      {"##", 5.0f, "·5"},
      {"##", 9.5f, "10"},
      {"##", 100.0f, "%100"},
      {"$·###", 500.0f, "$·500"},
      {"·$###,", 500.0f, "·$·500"},
  };
  for (const auto& c : cases) expect_printed(c);
}

TEST(ThroughPicture, ProseExamples) {
  const PrintCase cases[] = {
      // 999.99 rounds to one thousand: four blanks, then 1,000
      {"#####,###", 999.99f, "····1,000"},
      // 999.7 needs five positions in a field of four
      {"·$###,", 999.7f, "·$%1,000"},
      // a ten-digit value: "%", a blank, six significant digits, E+04, the blank
      {"###,### ", 1234567890.0f, "%·123457E+04·"},
      {"###,### ", 9876543210.0f, "%·987654E+04·"},
      {"###,### ", 2.5f, "······3·"},
      {"#.##", 0.125f, "0.13"},
      {"#.##", 2.675f, "2.67"},   // the single holds 2.67499995...
      {"##.##", -0.001f, "-0.00"},
      {"#", -0.4f, "%-0"},
  };
  for (const auto& c : cases) expect_printed(c);
}

TEST(ThroughPicture, GroupingAndTheFullOverflowForm) {
  const PrintCase cases[] = {
      {"#####,###", 1234567.0f, "1,234,567"},       // fills the field exactly
      {"#####,###", -1234567.0f, "%-1,234,567"},
      {"#####,###", 999.4f, "······999"},
      {"#####,###", 1000.0f, "····1,000"},
      {"###,### ", 12345678.0f, "%12,345,678·"},     // three over
      {"###,### ", 123456784.0f, "%123,456,784·"},   // four over: still in full
      {"##.## %", -12.345f, "%-12.35·%"},             // -12.3450003...: one over
      {"#######", 1234567.0f, "1234567"},           // no "," no grouping
      {"·$#####,", 12345.5f, "·$12,346"},
      {"·$#####,", 123456.5f, "·$%123,457"},
  };
  for (const auto& c : cases) expect_printed(c);
}

TEST(ThroughPicture, ExponentFormWhenMoreThanFourPositionsOver) {
  const PrintCase cases[] = {
      {"###,### ", -1234567890.0f, "%-123457E+04·"},    // the "-" takes the spare position
      {"###,### ", 9999996000.0f, "%·100000E+05·"},     // rounding carries into the exponent
      {"##.## %", 1234567.0f, "%·1.23E+06·%"},         // one digit before the point, two decimals
      {"#.## %", 1234567.0f, "%0.12E+07·%"},            // no digit before the point: the "0"
      {"#.## %", -1234567.0f, "%-.12E+07·%"},
      {"##", 123456.0f, "%123456"},                    // four over: still in full
      {"##", 1234567.0f, "%·1E+06"},                   // five over
      {"##", 1e30f, "%·1E+30"},
      {"#", 1234567.0f, "%1E+06"},                      // a one-position field keeps one digit
  };
  for (const auto& c : cases) expect_printed(c);
}

struct DoubleCase {
  const char* picture;
  double value;
  const char* printed;
};

TEST(ThroughPicture, DoubleTakenToSixteenSignificantDigits) {
  const DoubleCase cases[] = {
      {"#.##", 2.675, "2.68"},     // 2.67499999999999982... is 2.675000000000000 to 16 digits
      {"#.##", 0.125, "0.13"},
      {"###,### ", 123.5, "····124·"},
      {"###,### ", -0.4, "·····-0·"},
      // 1234567.49999999988... is 1234567.500000000 to 16 digits
      {"#####,###", 1234567.4999999999, "1,234,568"},
      {"#####,###", 0.49999999999999994, "········0"},  // 16 digits: .4999999999999999
      {"################", 1e15 + 0.5, "1000000000000001"},  // the 17th digit 5 rounds away
      {"#####,###", 1e15 + 0.5, "%·10000000D+08"},
      {"##", 1234567.0, "%·1D+06"},                    // the double's exponent letter
      {"###,### ", 1234567890.0, "%·123457D+04·"},
      {"##", 1e120, "%·1D+120"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(shown(through_picture_double(Picture(blanks(c.picture)), c.value)), c.printed)
        << "picture \"" << c.picture << "\" value " << c.value;
  }
}

TEST(ThroughPicture, NonFiniteValueEndsTheRunWithOverflow) {
  EXPECT_THROW((void)through_picture(whole_amount_picture(), std::numeric_limits<float>::infinity()), RunError);
  EXPECT_THROW((void)through_picture_double(whole_amount_picture(), std::numeric_limits<double>::quiet_NaN()), RunError);
}

}  // namespace
}  // namespace zor
