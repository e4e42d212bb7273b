#pragma once

// What a line printer makes of the report program's byte stream: pages of
// 80-column lines whose character cells may hold several characters struck
// over each other. The stream is taken piece by piece and every page handed
// on as soon as it is complete, so that a stream of any length needs the
// memory of one page.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace zor::tools {

inline constexpr int kPrinterColumns = 80;
// The characters a cell keeps in the order struck; after these, a further
// strike is kept only when it is a character the cell does not hold yet
// (striking the same character again changes nothing on the paper).
inline constexpr std::size_t kStrikesKeptInOrder = 16;

// The bytes struck at one place, in the order they were printed; blanks are
// not kept (a blank strikes nothing).
using Cell = std::string;
using PrintedLine = std::vector<Cell>;  // at most kPrinterColumns cells

struct PrintedPage {
  // At most the sheet's lines; the printer hands on emptied lines of an
  // earlier page after the last one struck (print_stream drops them).
  std::vector<PrintedLine> lines;
  // The lines the paper moved past on this sheet: the head's line (from 0)
  // when the page was handed on, the sheet's lines when the paper went
  // below its last one.
  std::size_t lines_fed = 0;
};

// Runs the stream through a printer whose sheets hold `lines_per_page`
// lines:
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
//   a printer does at its right margin;
// - a character struck below the sheet's last line goes onto the next sheet
//   (and the ones after it, blank, when the paper moved further): a page of
//   more lines than the sheet holds is cut as the paper is.
// A page is handed on for every form feed and every cut; what follows the
// last form feed makes one more page only when it strikes something.
class LinePrinter {
 public:
  using PageSink = std::function<void(const PrintedPage&)>;
  LinePrinter(std::size_t lines_per_page, PageSink sink);

  void print(std::string_view bytes);
  // The end of the stream: the last page, when it strikes something.
  void finish();

 private:
  void strike(char byte);
  void end_page();

  std::size_t lines_per_page_;
  PageSink sink_;
  PrintedPage page_;
  bool struck_ = false;      // something on page_
  std::size_t line_ = 0;     // from the top of page_; may be past its last line
  int column_ = 0;
};

// The pages of a whole stream (for tests and small streams).
std::vector<PrintedPage> print_stream(std::string_view stream, std::size_t lines_per_page);

}  // namespace zor::tools
