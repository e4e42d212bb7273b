/*
 * Checks the text number_text gives for integers and singles: a sign position, blank or minus,
 * then the digits with no blank after them. Singles are rounded to seven significant digits and
 * lose trailing zeros, then take plain or exponent form by the places they need. Expected texts
 * show a blank as a raised dot, which blanks turns into a real one.
 */
#include "print/number_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "base/run_error.h"
#include "support/visible_blanks.h"

namespace zor {
namespace {

using zortest::blanks;

struct IntegerCase {
  int value;
  const char* text;
};

TEST(NumberText, SixteenBitIntegerHasSignPositionAndDigits) {
  const IntegerCase cases[] = {
      {0, "·0"}, {12, "·12"}, {-5, "-5"}, {2026, "·2026"}, {32767, "·32767"}, {-32768, "-32768"},
  };
  for (const auto& c : cases) {
    // The 16-bit and the int argument must give the same text. The table stays within the 16-bit
    // range, so the cast loses nothing.
    EXPECT_EQ(number_text(static_cast<std::int16_t>(c.value)), blanks(c.text)) << c.value;
    EXPECT_EQ(number_text(c.value), blanks(c.text)) << c.value;
  }
}

struct SingleCase {
  float value;
  const char* text;
};

TEST(NumberText, SingleTableAndProse) {
  const SingleCase cases[] = {
      {0.0f, "·0"},
      {123.5f, "·123.5"},
      {123.4567f, "·123.4567"},
      {0.5f, "·.5"},
      {-0.5f, "-.5"},
      {0.0001234f, "·.0001234"},
      {2.675f, "·2.675"},
      {0.00001234f, "·1.234E-05"},
      {1234567.0f, "·1234567"},   // seven whole digits print in full
      {10000000.0f, "·1E+07"},    // ten million
      {12345678.0f, "·1.234568E+07"},
      {-5.0f, "-5"},
  };
  for (const auto& c : cases) EXPECT_EQ(number_text(c.value), blanks(c.text)) << c.value;
}

TEST(NumberText, SingleRoundsHalfAwayFromZeroOnItsExactValue) {
  // Singles of this size below 8388608 can hold a half exactly, so 1234568.5, 8388607.5 and
  // 4999999.5 are true ties.
  const SingleCase cases[] = {
      {1234568.5f, "·1234569"},   // exactly half: away from zero, not to even
      {-1234568.5f, "-1234569"},
      {8388607.5f, "·8388608"},
      {0.1f, "·.1"},              // 0.100000001490116... has no eighth digit to keep
      {1.0f / 3.0f, "·.3333333"},
      {2.0f / 3.0f, "·.6666667"},
      {9999999.0f, "·9999999"},
      {4999999.5f, "·5000000"},   // the carry runs through six nines
      {35.0f, "·35"},
      {1e-40f, "·9.999946E-41"},  // a subnormal single is still exact
      {3.4028235e38f, "·3.402823E+38"},
  };
  for (const auto& c : cases) EXPECT_EQ(number_text(c.value), blanks(c.text)) << c.value;
}

TEST(NumberText, PlainFormEndsSevenPlacesAfterThePoint) {
  // Places are counted after trailing zeros are dropped: 1E-07 is a lone 1 in the seventh place
  // and stays plain, while 1.5E-07 has its 5 in the eighth and takes the exponent form.
  const SingleCase cases[] = {
      {0.1234567f, "·.1234567"},        // last digit seven places right of the point
      {0.01234567f, "·1.234567E-02"},   // eight places: exponent form
      {0.0000001f, "·.0000001"},
      {0.00000001f, "·1E-08"},
      {1.5e-7f, "·1.5E-07"},
      {-123456.7f, "-123456.7"},
  };
  for (const auto& c : cases) EXPECT_EQ(number_text(c.value), blanks(c.text)) << c.value;
}

TEST(NumberText, NegativeZeroPrintsAsZero) { EXPECT_EQ(number_text(-0.0f), blanks("·0")); }

TEST(NumberText, NonFiniteSingleEndsTheRunWithOverflow) {
  for (const float value : {std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()}) {
    // Caught by hand because the message is checked as well as the type.
    try {
      (void)number_text(value);
      ADD_FAILURE() << "no error for " << value;
    } catch (const RunError& error) {
      EXPECT_STREQ(error.what(), "Overflow");
    }
  }
}

}  // namespace
}  // namespace zor
