#include "pages/printed_pages.h"

#include <algorithm>
#include <utility>

namespace zor::tools {

namespace {

constexpr char kBackspace = 8;
constexpr char kLineFeed = 10;
constexpr char kFormFeed = 12;
constexpr char kCarriageReturn = 13;
constexpr char kDelete = 127;

}  // namespace

LinePrinter::LinePrinter(std::size_t lines_per_page, PageSink sink)
    : lines_per_page_(lines_per_page == 0 ? 1 : lines_per_page), sink_(std::move(sink)) {}

void LinePrinter::end_page() {
  page_.lines_fed = std::min(line_, lines_per_page_);
  sink_(page_);
  // The lines are kept for the next page, emptied, so that a long stream
  // does not allocate them again for every page.
  for (PrintedLine& line : page_.lines) {
    for (Cell& cell : line) cell.clear();
  }
  struck_ = false;
}

void LinePrinter::strike(char byte) {
  // Below the sheet: the sheet goes out, and so does every blank one the
  // paper was moved past.
  while (line_ >= lines_per_page_) {
    end_page();
    line_ -= lines_per_page_;
  }
  if (page_.lines.size() <= line_) page_.lines.resize(line_ + 1);
  PrintedLine& cells = page_.lines[line_];
  if (cells.size() <= static_cast<std::size_t>(column_)) cells.resize(static_cast<std::size_t>(column_) + 1);
  Cell& cell = cells[static_cast<std::size_t>(column_)];
  if (cell.size() < kStrikesKeptInOrder || cell.find(byte) == Cell::npos) cell += byte;
  struck_ = true;
}

void LinePrinter::print(std::string_view bytes) {
  for (const char byte : bytes) {
    switch (byte) {
      case kFormFeed:
        end_page();
        line_ = 0;
        break;
      case kLineFeed:
        ++line_;
        break;
      case kCarriageReturn:
        column_ = 0;
        break;
      case kBackspace:
        if (column_ > 0) --column_;
        break;
      default:
        if ((byte >= 0 && byte < 32) || byte == kDelete) break;  // a printer command
        if (column_ >= kPrinterColumns) {
          ++line_;
          column_ = 0;
        }
        if (byte != ' ') strike(byte);
        ++column_;
        break;
    }
  }
}

void LinePrinter::finish() {
  if (struck_) end_page();
  struck_ = false;
}

std::vector<PrintedPage> print_stream(std::string_view stream, std::size_t lines_per_page) {
  std::vector<PrintedPage> pages;
  LinePrinter printer(lines_per_page, [&pages](const PrintedPage& page) {
    PrintedPage copy;
    copy.lines_fed = page.lines_fed;
    // Only the lines that hold something, up to the last one.
    for (const PrintedLine& line : page.lines) {
      PrintedLine kept;
      for (std::size_t c = 0; c < line.size(); ++c) {
        if (!line[c].empty()) {
          kept.resize(c + 1);
          kept[c] = line[c];
        }
      }
      copy.lines.push_back(std::move(kept));
    }
    while (!copy.lines.empty() && copy.lines.back().empty()) copy.lines.pop_back();
    pages.push_back(std::move(copy));
  });
  printer.print(stream);
  printer.finish();
  return pages;
}

}  // namespace zor::tools
