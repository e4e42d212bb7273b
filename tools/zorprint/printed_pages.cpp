/*
 * Replays the bytes with a line index and a print column, growing the current page only when a
 * byte strikes. Lines and cells past the last strike are therefore absent, while skipped ones
 * before it are empty.
 */
#include "zorprint/printed_pages.h"

namespace zor::tools {

namespace {

constexpr char kBackspace = 8;
constexpr char kLineFeed = 10;
constexpr char kFormFeed = 12;
constexpr char kCarriageReturn = 13;
constexpr char kDelete = 127;

bool strikes_something(const PrintedPage& page) {
  for (const PrintedLine& line : page.lines) {
    for (const Cell& cell : line) {
      if (!cell.empty()) return true;
    }
  }
  return false;
}

}  // namespace

std::vector<PrintedPage> print_stream(std::string_view stream) {
  std::vector<PrintedPage> pages;
  PrintedPage page;
  std::size_t line = 0;
  int column = 0;

  auto strike = [&](char byte) {
    if (page.lines.size() <= line) page.lines.resize(line + 1);
    PrintedLine& cells = page.lines[line];
    if (cells.size() <= static_cast<std::size_t>(column)) cells.resize(column + 1);
    cells[column] += byte;
  };

  for (char byte : stream) {
    switch (byte) {
      case kFormFeed:
        pages.push_back(std::move(page));
        page = PrintedPage{};
        line = 0;
        break;
      case kLineFeed:
        ++line;
        break;
      case kCarriageReturn:
        column = 0;
        break;
      case kBackspace:
        if (column > 0) --column;
        break;
      default:
        // Where char is signed, bytes 128 to 255 are negative; the test for byte >= 0 keeps them
        // from being dropped as commands.
        if ((byte >= 0 && byte < 32) || byte == kDelete) break;  // a printer command
        // The wrap waits for an 81st character: 80 characters, a carriage return and a line feed
        // move down one line, not two.
        if (column >= kPrinterColumns) {
          ++line;
          column = 0;
        }
        if (byte != ' ') strike(byte);
        ++column;
        break;
    }
  }
  if (strikes_something(page)) pages.push_back(std::move(page));
  return pages;
}

}  // namespace zor::tools
