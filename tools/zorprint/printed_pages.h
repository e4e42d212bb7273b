#pragma once

// What a line printer makes of the report program's byte stream: pages of
// 80-column lines whose character cells may hold several characters struck
// over each other.

#include <string>
#include <string_view>
#include <vector>

namespace zor::tools {

inline constexpr int kPrinterColumns = 80;

// The bytes struck at one place, in the order they were printed; blanks are
// not kept (a blank strikes nothing).
using Cell = std::string;
using PrintedLine = std::vector<Cell>;  // at most kPrinterColumns cells

struct PrintedPage {
  std::vector<PrintedLine> lines;
};

// Runs the stream through a printer:
// - form feed (12) ends the page, and the next byte goes to the top of a new
//   one; the print column stays where it was, as the report program assumes;
// - line feed (10) moves the paper one line, the column stays;
// - carriage return (13) goes back to column 1 of the same line, so that
//   what follows strikes over the line;
// - backspace (8) goes back one column, not past column 1;
// - every other byte below 32, and 127, is a printer command: not shown,
//   the head does not move;
// - a blank moves one column; bytes 33 to 126 and 128 to 255 strike their
//   character and move one column;
// - a character arriving after column 80 first wraps to the next line, as
//   a printer does at its right margin.
// A page is made for every form feed; what follows the last one makes one
// more page only when it strikes something.
std::vector<PrintedPage> print_stream(std::string_view stream);

}  // namespace zor::tools
