#include "pages/page_text.h"

#include <algorithm>

#include "base/code_page_437.h"

namespace zor::tools {

namespace {

// The character a cell shows: the first struck that is not the underline,
// the underline only when the cell holds nothing else.
char shown_character(const Cell& cell) {
  const std::size_t own = cell.find_first_not_of('_');
  return own == Cell::npos ? cell.front() : cell[own];
}

}  // namespace

std::string page_text(const PrintedPage& page) {
  // The lines up to the last one struck or the one the head is on, as the
  // line printer keeps emptied lines of earlier pages for later ones.
  std::size_t count = page.lines_fed + 1;
  for (std::size_t l = page.lines.size(); l > count; --l) {
    const PrintedLine& line = page.lines[l - 1];
    if (std::any_of(line.begin(), line.end(), [](const Cell& cell) { return !cell.empty(); })) {
      count = l;
      break;
    }
  }
  std::string text;
  for (std::size_t l = 0; l < count; ++l) {
    if (l > 0) text += '\n';
    if (l >= page.lines.size()) continue;
    const PrintedLine& line = page.lines[l];
    std::size_t blanks = 0;  // written only when a character follows them
    for (const Cell& cell : line) {
      if (cell.empty()) {
        ++blanks;
        continue;
      }
      text.append(blanks, ' ');
      blanks = 0;
      append_utf8(text, code_page_437_character(static_cast<unsigned char>(shown_character(cell))));
    }
  }
  return text;
}

std::vector<std::string> page_texts(std::string_view stream, std::size_t lines_per_page) {
  std::vector<std::string> texts;
  LinePrinter printer(lines_per_page, [&texts](const PrintedPage& page) { texts.push_back(page_text(page)); });
  printer.print(stream);
  printer.finish();
  return texts;
}

}  // namespace zor::tools
