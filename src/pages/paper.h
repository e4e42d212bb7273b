#pragma once

// The sheets the printed pages go on, and where a page's character cells
// lie on them: 10 characters per inch (80 columns fill 8 inches) and 6
// lines per inch, centred on the paper, half an inch from its top.

#include <cstddef>
#include <string_view>

namespace zor::tools {

struct Paper {
  const char* name;
  double width_points;   // 1/72 inch
  double height_points;
};

inline constexpr Paper kLetter{"letter", 612, 792};
inline constexpr Paper kA4{"a4", 595.2756, 841.8898};

// The paper of that name ("letter" or "a4"); nullptr for any other.
const Paper* paper_named(std::string_view name);

inline constexpr double kPointsPerInch = 72;
inline constexpr double kCharacterWidth = kPointsPerInch / 10;  // 10 characters per inch

// Where a page's character cells lie, in points from the paper's top left
// corner: column c (from 0) of line l (from 0) starts at left + 7.2 c, and
// its text sits in the line box from top + 12 l.
struct PageGeometry {
  double left;
  double top;
  double pitch;  // 12: 6 lines per inch
};
PageGeometry page_geometry(const Paper& paper);
// The lines a sheet holds between its top and bottom margins (half an inch
// each) at 6 lines per inch: 60 on Letter, 64 on A4.
std::size_t lines_per_page(const Paper& paper);

}  // namespace zor::tools
