#pragma once

// Printed pages as PDF and PNG pages: DejaVu Sans Mono at 10 characters per
// inch (80 columns fill 8 inches) and 6 lines per inch, centred on the paper.

#include <cstddef>
#include <string>
#include <vector>

#include "zorprint/printed_pages.h"

namespace zor::tools {

struct Paper {
  const char* name;
  double width_points;   // 1/72 inch
  double height_points;
};

inline constexpr Paper kLetter{"letter", 612, 792};
inline constexpr Paper kA4{"a4", 595.2756, 841.8898};

// Where a page's character cells lie, in points from the paper's top left
// corner: column c (from 0) of line l (from 0) starts at left + 7.2 c, and
// its text sits in the line box from top + pitch l.
struct PageGeometry {
  double left;
  double top;
  double pitch;  // 12 (6 lines per inch), closer for a page of more lines than fit
};
PageGeometry page_geometry(const Paper& paper, std::size_t lines);

// Renders the pages into one PDF file; throws std::runtime_error on failure
// (no font, a file that cannot be written).
void render_pdf(const std::vector<PrintedPage>& pages, const Paper& paper, const std::string& path);

// Renders each page into DIR/page-001.png, page-002.png, ... at the given
// resolution; returns the file names written.
std::vector<std::string> render_png(const std::vector<PrintedPage>& pages, const Paper& paper,
                                    const std::string& directory, double dots_per_inch);

// Gives back what cairo and fontconfig keep for the whole process (their
// font caches), at the end of the program; nothing may be rendered after.
void release_font_caches();

}  // namespace zor::tools
