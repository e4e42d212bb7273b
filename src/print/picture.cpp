#include "print/picture.h"

#include <cmath>

#include "base/run_error.h"
#include "print/exact_decimal.h"

namespace zor {
namespace {

// How far a number may outgrow its field and still print in full after the
// "%"; wider numbers print in the exponent form.
constexpr int kFullOverflowLimit = 4;

// The decimals of a rounded value: the `decimals` digits after its point.
void append_decimals(std::string& out, const ExactDecimal& rounded, int decimals) {
  if (decimals <= 0) return;
  out += '.';
  for (int i = 0; i < decimals; ++i) out += rounded.digit(static_cast<std::ptrdiff_t>(rounded.point) + i);
}

// The integer digits of the field, right-aligned in `width` positions: the
// blanks due, the sign and the digits. With no digits and a blank to spare,
// a "0" stands right before the point.
void append_integer_part(std::string& out, int width, bool negative, std::string_view digits) {
  const int needed = static_cast<int>(digits.size()) + (negative ? 1 : 0);
  int blanks = width - needed;
  if (blanks < 0) blanks = 0;
  if (digits.empty() && blanks > 0) {
    out.append(static_cast<std::size_t>(blanks - 1), ' ');
    if (negative) out += '-';
    out += '0';
    return;
  }
  out.append(static_cast<std::size_t>(blanks), ' ');
  if (negative) out += '-';
  out += digits;
}

// A number too wide for its field by more than the limit: "%", then the
// value scaled to one digit fewer than the field's integer positions,
// rounded at the field's decimals, then the exponent.
void append_exponent_form(std::string& out, const Picture& picture, const ExactDecimal& value, char letter) {
  const int width = picture.integer_positions();
  const int decimals = picture.decimals();
  int before = width - 1;
  int significant = before + decimals;
  if (significant < 1) {  // a one-position field without decimals keeps one digit
    before = 1;
    significant = 1;
  }
  ExactDecimal scaled;
  scaled.assign(value);
  scaled.round_to_significant(significant);

  std::string digits;
  for (int i = 0; i < before; ++i) digits += scaled.digit(i);
  out += '%';
  append_integer_part(out, width, value.negative, digits);
  if (decimals > 0) {
    out += '.';
    for (int i = before; i < significant; ++i) out += scaled.digit(i);
  }
  append_exponent(out, letter, scaled.point - before);
}

// The number to print: a single taken exactly, or a double taken to 16
// significant digits (its exponent letter is "D").
struct PrintedValue {
  double value;
  bool is_double;

  char exponent_letter() const { return is_double ? 'D' : 'E'; }
  void decimal(ExactDecimal& out) const {
    if (is_double) {
      double_decimal(value, out);
    } else {
      exact_decimal(value, out);
    }
  }
};

void append_field(std::string& out, const Picture& picture, const PrintedValue& value) {
  const int width = picture.integer_positions();
  const int decimals = picture.decimals();

  ExactDecimal rounded;
  if (value.is_double || !single_at_decimals(static_cast<float>(value.value), decimals, rounded)) {
    value.decimal(rounded);
    rounded.round_to_decimals(decimals);
  }

  char integer_digits[ExactDecimal::kCapacity];
  std::size_t count = 0;
  if (!rounded.is_zero()) {
    for (int i = 0; i < rounded.point; ++i) integer_digits[count++] = rounded.digit(i);
  }
  if (count == 0 && decimals == 0) integer_digits[count++] = '0';  // zero in the last position
  std::string digits;
  if (picture.grouping() && count > 3) {
    const std::size_t lead = count % 3 == 0 ? 3 : count % 3;
    digits.append(integer_digits, lead);
    for (std::size_t i = lead; i < count; i += 3) {
      digits += ',';
      digits.append(integer_digits + i, 3);
    }
  } else {
    digits.append(integer_digits, count);
  }

  const int needed = static_cast<int>(digits.size()) + (rounded.negative ? 1 : 0);
  if (needed <= width) {
    append_integer_part(out, width, rounded.negative, digits);
    append_decimals(out, rounded, decimals);
  } else if (needed - width <= kFullOverflowLimit) {
    out += '%';
    if (rounded.negative) out += '-';
    out += digits;
    append_decimals(out, rounded, decimals);
  } else {
    ExactDecimal exact;
    value.decimal(exact);
    append_exponent_form(out, picture, exact, value.exponent_letter());
  }
}

void append_through_picture(std::string& out, const Picture& picture, const PrintedValue& value) {
  if (!std::isfinite(value.value)) throw RunError(messages::kOverflow);
  out += picture.before();
  append_field(out, picture, value);
  out += picture.after();
}

}  // namespace

Picture::Picture(std::string_view text) : text_(text) {
  const std::size_t first = text.find('#');
  if (first == std::string_view::npos) throw RunError(messages::kIllegalFunctionCall);
  before_ = std::string(text.substr(0, first));
  std::size_t at = first;
  while (at < text.size() && (text[at] == '#' || text[at] == ',')) {
    if (text[at] == ',') grouping_ = true;
    ++integer_positions_;
    ++at;
  }
  if (at + 1 < text.size() && text[at] == '.' && text[at + 1] == '#') {
    ++at;
    while (at < text.size() && text[at] == '#') {
      ++decimals_;
      ++at;
    }
  }
  after_ = std::string(text.substr(at));
}

const Picture& whole_amount_picture() {
  static const Picture picture("###,### ");
  return picture;
}

const Picture& wide_amount_picture() {
  static const Picture picture("#####,###");
  return picture;
}

const Picture& percent_picture() {
  static const Picture picture("##.## %");
  return picture;
}

const Picture& small_percent_picture() {
  static const Picture picture("#.## %");
  return picture;
}

const Picture& two_digit_picture() {
  static const Picture picture("##");
  return picture;
}

void append_through_picture(std::string& out, const Picture& picture, float value) {
  append_through_picture(out, picture, PrintedValue{value, false});
}

void append_through_picture_double(std::string& out, const Picture& picture, double value) {
  append_through_picture(out, picture, PrintedValue{value, true});
}

std::string through_picture(const Picture& picture, float value) {
  std::string out;
  append_through_picture(out, picture, value);
  return out;
}

std::string through_picture_double(const Picture& picture, double value) {
  std::string out;
  append_through_picture_double(out, picture, value);
  return out;
}

}  // namespace zor
