// Random singles through random pictures: whatever the printed digits are,
// read back they lie within half a unit of their last decimal of the exact
// value the single holds (an exact half printed away from zero), and the
// result keeps the picture's width unless it carries the overflow "%".

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "print/picture.h"

namespace zor {
namespace {

// Just enough unsigned big-number arithmetic to compare a printed decimal
// with a binary value exactly.
class Big {
 public:
  explicit Big(std::uint64_t value = 0) {
    while (value) {
      limbs_.push_back(static_cast<std::uint32_t>(value));
      value >>= 32;
    }
  }
  static Big from_digits(const std::string& digits) {
    Big out;
    for (const char d : digits) out.multiply_add(10, static_cast<std::uint32_t>(d - '0'));
    return out;
  }
  Big& multiply_add(std::uint32_t factor, std::uint32_t addend = 0) {
    std::uint64_t carry = addend;
    for (auto& limb : limbs_) {
      const std::uint64_t product = std::uint64_t{limb} * factor + carry;
      limb = static_cast<std::uint32_t>(product);
      carry = product >> 32;
    }
    if (carry) limbs_.push_back(static_cast<std::uint32_t>(carry));
    trim();
    return *this;
  }
  Big& times_power(std::uint32_t base, int exponent) {
    for (int i = 0; i < exponent; ++i) multiply_add(base);
    return *this;
  }
  friend int compare(const Big& a, const Big& b) {
    if (a.limbs_.size() != b.limbs_.size()) return a.limbs_.size() < b.limbs_.size() ? -1 : 1;
    for (std::size_t i = a.limbs_.size(); i-- > 0;) {
      if (a.limbs_[i] != b.limbs_[i]) return a.limbs_[i] < b.limbs_[i] ? -1 : 1;
    }
    return 0;
  }
  // a - b, for a >= b
  friend Big minus(const Big& a, const Big& b) {
    Big out = a;
    std::int64_t borrow = 0;
    for (std::size_t i = 0; i < out.limbs_.size(); ++i) {
      std::int64_t d = std::int64_t{out.limbs_[i]} - borrow - (i < b.limbs_.size() ? std::int64_t{b.limbs_[i]} : 0);
      borrow = d < 0 ? 1 : 0;
      if (d < 0) d += std::int64_t{1} << 32;
      out.limbs_[i] = static_cast<std::uint32_t>(d);
    }
    out.trim();
    return out;
  }

 private:
  void trim() {
    while (!limbs_.empty() && limbs_.back() == 0) limbs_.pop_back();
  }
  std::vector<std::uint32_t> limbs_;
};

// A printed number read back as digits P and the power q of the unit of its
// last decimal: P x 10^q.
struct ReadBack {
  bool negative = false;
  std::string digits;
  int decimals = 0;
  int unit_power = 0;
};

ReadBack read_back(std::string_view field) {
  ReadBack out;
  int exponent = 0;
  bool after_point = false;
  for (std::size_t i = 0; i < field.size(); ++i) {
    const char c = field[i];
    if (c >= '0' && c <= '9') {
      out.digits += c;
      if (after_point) ++out.decimals;
    } else if (c == '.') {
      after_point = true;
    } else if (c == '-') {
      out.negative = true;
    } else if (c == 'E') {
      exponent = std::stoi(std::string(field.substr(i + 1)));
      break;
    } else {
      EXPECT_TRUE(c == ' ' || c == ',' || c == '%') << "stray character in \"" << field << "\"";
    }
  }
  out.unit_power = exponent - out.decimals;
  return out;
}

::testing::AssertionResult within_half_unit(const ReadBack& printed, float value) {
  int binary_exponent = 0;
  const double fraction = std::frexp(std::fabs(static_cast<double>(value)), &binary_exponent);
  const auto mantissa = static_cast<std::uint64_t>(std::ldexp(fraction, 53));
  binary_exponent -= 53;

  // Scaled by 10^s10 x 2^s2 so that all three are whole numbers.
  const int q = printed.unit_power;
  const int s10 = q < 0 ? -q : 0;
  const int s2 = binary_exponent < 0 ? -binary_exponent : 0;
  Big shown = Big::from_digits(printed.digits).times_power(10, q + s10).times_power(2, s2);
  Big exact = Big(mantissa).times_power(2, binary_exponent + s2).times_power(10, s10);
  Big unit = Big(1).times_power(10, q + s10).times_power(2, s2);

  const int order = compare(shown, exact);
  Big twice_error = (order >= 0 ? minus(shown, exact) : minus(exact, shown)).multiply_add(2);
  const int against_half = compare(twice_error, unit);
  if (against_half > 0) return ::testing::AssertionFailure() << "more than half a unit away";
  if (against_half == 0 && order < 0) return ::testing::AssertionFailure() << "a half rounded towards zero";
  return ::testing::AssertionSuccess();
}

std::string random_picture(std::mt19937& random) {
  static const char* const befores[] = {"", "$ ", " $", "x"};
  static const char* const afters[] = {"", " ", " %", "-"};
  std::string text = befores[random() % 4];
  const int positions = 1 + static_cast<int>(random() % 9);
  text += '#';
  for (int i = 1; i < positions; ++i) text += random() % 4 == 0 ? ',' : '#';
  const int decimals = static_cast<int>(random() % 4);
  if (decimals > 0) text += '.' + std::string(static_cast<std::size_t>(decimals), '#');
  text += afters[random() % 4];
  return text;
}

float random_single(std::mt19937& random) {
  const bool negative = random() % 3 == 0;
  float magnitude = 0.0f;
  switch (random() % 5) {
    case 0:  // any magnitude from 1e-6 to 1e12, all mantissa bits random
      magnitude = static_cast<float>(std::pow(10.0, std::uniform_real_distribution<double>(-6.0, 12.0)(random)));
      break;
    case 1:  // whole numbers and halves: ties at no decimals
      magnitude = static_cast<float>(random() % 2000001) / 2.0f;
      break;
    case 2:  // eighths: ties at one and two decimals
      magnitude = static_cast<float>(random() % 80001) / 8.0f;
      break;
    case 3:  // far beyond any field, and far below its last decimal
      magnitude = static_cast<float>(std::pow(10.0, std::uniform_real_distribution<double>(-30.0, 30.0)(random)));
      break;
    default:  // near the round-up of a field: ...9.995 and the like
      magnitude = static_cast<float>(std::pow(10.0, static_cast<double>(random() % 10))) - static_cast<float>(random() % 1000) / 200.0f;
      break;
  }
  return negative ? -magnitude : magnitude;
}

TEST(ThroughPictureProperty, PrintedDigitsStayWithinHalfAUnitAndTheFieldKeepsItsWidth) {
  std::mt19937 random(20260305);
  int overflowed = 0, exponent_forms = 0;
  for (int trial = 0; trial < 200000; ++trial) {
    const Picture picture(random_picture(random));
    const float value = random_single(random);
    const std::string printed = through_picture(picture, value);
    const std::string context = "picture \"" + picture.text() + "\" value " + std::to_string(value) + " printed \"" + printed + "\"";

    ASSERT_EQ(printed.compare(0, picture.before().size(), picture.before()), 0) << context;
    ASSERT_GE(printed.size(), picture.before().size() + picture.after().size()) << context;
    ASSERT_EQ(printed.compare(printed.size() - picture.after().size(), std::string::npos, picture.after()), 0) << context;
    const std::string field = printed.substr(picture.before().size(), printed.size() - picture.before().size() - picture.after().size());

    const bool overflow = !field.empty() && field[0] == '%';
    if (overflow) {
      ++overflowed;
      if (field.find('E') != std::string::npos) ++exponent_forms;
    } else {
      ASSERT_EQ(printed.size(), picture.text().size()) << context;
    }
    const ReadBack back = read_back(field);
    ASSERT_EQ(back.negative, value < 0) << context;
    ASSERT_EQ(back.decimals, picture.decimals()) << context;
    ASSERT_TRUE(within_half_unit(back, value)) << context;
  }
  // the random mix reaches both forms of the overflow marking
  EXPECT_GT(overflowed, 1000);
  EXPECT_GT(exponent_forms, 1000);
}

}  // namespace
}  // namespace zor
