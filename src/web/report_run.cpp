#include "web/report_run.h"

#include <algorithm>

#include "base/run_error.h"
#include "driver/report_in_memory.h"
#include "textcodes/cp437.h"

namespace zor::web {

ExactReport run_exact_report(const PlanFiles& files, CalendarDate date) {
  ExactReport report;
  try {
    run_report_in_memory(files, date, report.printer_bytes);
  } catch (const RunError& e) {
    report.refused = true;
    report.refusal = e.what();
  }
  return report;
}

namespace {

// One page being printed: lines of cells, the head's line and column.
class PageText {
 public:
  static constexpr std::size_t kColumns = 80;

  explicit PageText(std::size_t column = 0) : column_(column) {}

  void strike(unsigned char byte) {
    // Past the right margin the printer goes on at the next line's start.
    if (column_ >= kColumns) {
      ++line_;
      column_ = 0;
    }
    if (line_ >= lines_.size()) lines_.resize(line_ + 1);
    std::u32string& line = lines_[line_];
    if (column_ >= line.size()) line.resize(column_ + 1, U' ');
    if (byte != ' ') {
      line[column_] = tools::cp437_character(byte);
      struck_ = true;
    }
    ++column_;
  }
  void line_feed() { ++line_; }
  void carriage_return() { column_ = 0; }
  void backspace() {
    if (column_ > 0) --column_;
  }
  bool struck() const { return struck_; }
  std::size_t column() const { return column_; }

  std::string text() const {
    std::string out;
    // Every line the paper moved past counts, printed or not.
    const std::size_t count = std::max(lines_.size(), line_ + 1);
    for (std::size_t i = 0; i < count; ++i) {
      if (i > 0) out += '\n';
      std::u32string line = i < lines_.size() ? lines_[i] : std::u32string();
      while (!line.empty() && line.back() == U' ') line.pop_back();
      for (char32_t c : line) tools::append_utf8(out, c);
    }
    return out;
  }

 private:
  std::vector<std::u32string> lines_;
  std::size_t line_ = 0;
  std::size_t column_ = 0;
  bool struck_ = false;
};

}  // namespace

std::vector<std::string> printed_page_texts(std::string_view stream) {
  std::vector<std::string> pages;
  PageText page;
  for (const char c : stream) {
    const auto byte = static_cast<unsigned char>(c);
    switch (byte) {
      case '\f':
        // The paper moves to the next page's top; the head stays in its column.
        pages.push_back(page.text());
        page = PageText(page.column());
        break;
      case '\n': page.line_feed(); break;
      case '\r': page.carriage_return(); break;
      case '\b': page.backspace(); break;
      default:
        if (byte >= 32 && byte != 127) page.strike(byte);
        break;
    }
  }
  if (page.struck()) pages.push_back(page.text());
  return pages;
}

}  // namespace zor::web
