// Fuzzes the number text and the pictures with any finite single or double,
// through the pictures of the report, the trust and rollover pictures of any
// width, and any picture text. What is printed must read back as the value:
//   - number text: the sign position, then the value to 7 significant
//     digits (within half a unit of the 7th digit), at most 13 characters;
//   - a picture: its literal characters unchanged around the field; a value
//     that fits fills exactly the field's positions and reads back within
//     half a unit of its last decimal; one that overflows by 1 to 4
//     positions prints in full after a "%"; a wider one after a "%" in
//     exponent form, which reads back to the field's significant digits.
// Layout of an input: byte 0 chooses the picture (0-4 the report's, 5 the
// trust and 6 the rollover picture of byte 1 % 12 + 1 positions, 7 and up a
// picture text of byte 1 % 40 bytes that follows); then one byte whose low
// bit chooses a double over a single, then the value's bytes.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "base/run_error.h"
#include "print/number_text.h"
#include "print/picture.h"

namespace {

void require(bool holds, const char* what, const std::string& printed) {
  if (!holds) {
    std::fprintf(stderr, "print_fuzz: %s: [%s]\n", what, printed.c_str());
    std::abort();
  }
}

double read_back(std::string text) {
  std::string digits;
  for (char c : text) {
    if (c == 'D') c = 'E';
    if (c != ' ' && c != ',' && c != '%') digits += c;
  }
  return std::strtod(digits.c_str(), nullptr);
}

void check_number_text(float value) {
  const std::string text = zor::number_text(value);
  require(text.size() >= 2 && text.size() <= 13, "number text length", text);
  require(text[0] == (value < 0 ? '-' : ' '), "number text sign", text);
  const double magnitude = std::fabs(static_cast<double>(value));
  const double back = std::strtod(text.c_str() + 1, nullptr);
  require(std::fabs(back - magnitude) <= 5.000001e-7 * magnitude, "number text value", text);
}

void check_picture(const zor::Picture& picture, double value, bool is_double) {
  const std::string printed = is_double ? zor::through_picture_double(picture, value)
                                        : zor::through_picture(picture, static_cast<float>(value));
  const std::string& before = picture.before();
  const std::string& after = picture.after();
  require(printed.size() >= before.size() + after.size() && printed.starts_with(before) && printed.ends_with(after),
          "literal characters", printed);
  const std::string field = printed.substr(before.size(), printed.size() - before.size() - after.size());
  const int width = picture.integer_positions();
  const int decimals = picture.decimals();
  const double magnitude = std::fabs(value);
  const double unit = std::pow(10.0, -decimals);
  const bool negative = value < 0;
  if (field.empty() || field[0] != '%') {
    const std::size_t positions = static_cast<std::size_t>(width) + (decimals > 0 ? decimals + 1 : 0);
    require(field.size() == positions, "a fitting number fills its field", printed);
    require((field.find('-') != std::string::npos) == negative, "a fitting number's sign", printed);
    require(std::fabs(std::fabs(read_back(field)) - magnitude) <= 0.5 * unit + magnitude * 1e-15,
            "a fitting number's value", printed);
    return;
  }
  const bool exponent_form = field.find_first_of("ED") != std::string::npos;
  if (!exponent_form) {
    const std::size_t point = field.find('.');
    const std::size_t needed = (point == std::string::npos ? field.size() : point) - 1;
    require(needed > static_cast<std::size_t>(width) && needed <= static_cast<std::size_t>(width) + 4,
            "the full overflow form only for 1 to 4 positions more", printed);
    require(std::fabs(std::fabs(read_back(field)) - magnitude) <= 0.5 * unit + magnitude * 1e-15,
            "a number in the full overflow form", printed);
    return;
  }
  // The digits and the exponent are compared apart, as the rounded value
  // may lie beyond the range of a double (2D+308 for the largest one). A
  // double is taken to 16 significant digits before it is rounded again at
  // the field's digits (up to half a unit of its 16th digit more), and the
  // scaling here rounds too.
  const std::size_t letter = field.find_first_of("ED");
  const double digits = std::fabs(read_back(field.substr(0, letter)));
  const int exponent = std::atoi(field.c_str() + letter + 1);
  const double scaled = magnitude / std::pow(10.0, exponent / 2) / std::pow(10.0, exponent - exponent / 2);
  const int significant = std::max(1, width - 1 + decimals);
  const double relative = 0.5 * std::pow(10.0, 1 - significant) + (is_double ? 5e-16 : 0.0) + 1e-15;
  require(std::fabs(digits - scaled) <= scaled * relative, "a number in the exponent form", printed);
}

std::optional<zor::Picture> picture_of(const std::uint8_t*& data, std::size_t& size) {
  if (size < 2) return std::nullopt;
  const int choice = data[0];
  const int n = data[1];
  data += 2;
  size -= 2;
  switch (choice) {
    case 0: return zor::whole_amount_picture();
    case 1: return zor::wide_amount_picture();
    case 2: return zor::percent_picture();
    case 3: return zor::small_percent_picture();
    case 4: return zor::two_digit_picture();
    case 5: return zor::Picture("$ " + std::string(static_cast<std::size_t>(n % 12 + 1), '#'));
    case 6: return zor::Picture(" $" + std::string(static_cast<std::size_t>(n % 12 + 1), '#') + ",");
    default: {
      const std::size_t length = std::min<std::size_t>(static_cast<std::size_t>(n % 40), size);
      const std::string text(reinterpret_cast<const char*>(data), length);
      data += length;
      size -= length;
      try {
        return zor::Picture(text);
      } catch (const zor::RunError&) {
        return std::nullopt;  // a text without a field
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::optional<zor::Picture> picture = picture_of(data, size);
  if (!picture || size < 1) return 0;
  const bool is_double = data[0] & 1;
  ++data;
  --size;
  double value = 0;
  if (is_double) {
    if (size < sizeof(double)) return 0;
    std::memcpy(&value, data, sizeof value);
  } else {
    if (size < sizeof(float)) return 0;
    float single = 0;
    std::memcpy(&single, data, sizeof single);
    value = single;
  }
  if (!std::isfinite(value)) return 0;
  const float single = static_cast<float>(value);
  if (std::isfinite(single)) check_number_text(single);
  if (!is_double && !std::isfinite(single)) return 0;
  check_picture(*picture, value, is_double);
  return 0;
}
