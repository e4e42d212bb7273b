#include "pages/paper.h"

#include <cmath>

#include "pages/printed_pages.h"

namespace zor::tools {

namespace {

constexpr double kLineHeight = kPointsPerInch / 6;  // 6 lines per inch
constexpr double kTopMargin = kPointsPerInch / 2;

}  // namespace

const Paper* paper_named(std::string_view name) {
  for (const Paper* paper : {&kLetter, &kA4}) {
    if (name == paper->name) return paper;
  }
  return nullptr;
}

PageGeometry page_geometry(const Paper& paper) {
  // Centred, but with the left margin a whole number of character widths
  // plus a quarter, so that text tools that divide positions by the pitch
  // find every character in its own column.
  const double side = (paper.width_points - kPrinterColumns * kCharacterWidth) / 2;
  const double left = (std::floor(side / kCharacterWidth) + 0.25) * kCharacterWidth;
  return {left, kTopMargin, kLineHeight};
}

std::size_t lines_per_page(const Paper& paper) {
  return static_cast<std::size_t>(std::floor((paper.height_points - 2 * kTopMargin) / kLineHeight));
}

}  // namespace zor::tools
