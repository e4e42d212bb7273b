#pragma once

// Printed pages as PDF and PNG pages: DejaVu Sans Mono at 10 characters per
// inch (80 columns fill 8 inches) and 6 lines per inch, centred on the paper.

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

// Renders the pages into one PDF file; throws std::runtime_error on failure
// (no font, a file that cannot be written).
void render_pdf(const std::vector<PrintedPage>& pages, const Paper& paper, const std::string& path);

// Renders each page into DIR/page-001.png, page-002.png, ... at the given
// resolution; returns the file names written.
std::vector<std::string> render_png(const std::vector<PrintedPage>& pages, const Paper& paper,
                                    const std::string& directory, double dots_per_inch);

}  // namespace zor::tools
