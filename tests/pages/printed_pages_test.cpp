/*
 * Checks the pages, lines and cells that print_stream builds from a printer byte stream, where a
 * cell is the string of characters struck at one position. Some tests flatten a page with
 * top_lines to check where the head went; others read the cell strings to check what was kept.
 * Pages end at form feeds and at the sheet's line count, and the cases fix when a blank page
 * results and when not. The last test strikes one cell far more often than the number of strikes
 * kept in order.
 */
#include "pages/printed_pages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zor::tools {
namespace {

constexpr std::size_t kLetterLines = 60;

// The top character of every cell, one text per line.
std::vector<std::string> top_lines(const PrintedPage& page) {
  std::vector<std::string> lines;
  for (const PrintedLine& line : page.lines) {
    std::string text;
    // The last character of a cell is its latest strike. A cell without strikes becomes a blank so
    // that the columns after it keep their place.
    for (const Cell& cell : line) text += cell.empty() ? ' ' : cell.back();
    lines.push_back(text);
  }
  return lines;
}

TEST(PrintStream, CarriageReturnLineFeedAndBackspaceMoveTheHeadAsOnAPrinter) {
  const struct {
    const char* what;
    std::string stream;
    std::vector<std::string> lines;
  } cases[] = {
      {"a carriage return alone strikes over the line", "Name:      \r      Alice", {"Name: Alice"}},
      {"a line feed alone keeps the column", "abc\ndef", {"abc", "   def"}},
      {"carriage return and line feed start a new line", "abc\r\ndef\r\n\r\nghi", {"abc", "def", "", "ghi"}},
      {"a backspace goes back one column", "ab\bX", {"aX"}},
      {"a backspace stops at column 1", "\b\bX", {"X"}},
      {"other control bytes print nothing and do not move", "a\x1B\x01\t\x7F" "b", {"ab"}},
      {"the 81st character wraps to the next line", std::string(80, 'x') + "y", {std::string(80, 'x'), "y"}},
      {"80 characters and a line end give no empty line", std::string(80, 'x') + "\r\ny", {std::string(80, 'x'), "y"}},
  };
  for (const auto& c : cases) {
    const auto pages = print_stream(c.stream, kLetterLines);
    // Stops the test here on a wrong count, because pages[0] is read next.
    ASSERT_EQ(pages.size(), 1u) << c.what;
    EXPECT_EQ(top_lines(pages[0]), c.lines) << c.what;
  }
}

TEST(PrintStream, StrikingOverKeepsEveryCharacterOfTheCell) {
  const auto pages = print_stream("Total\r_____\rT", kLetterLines);
  ASSERT_EQ(pages.size(), 1u);
  ASSERT_EQ(pages[0].lines.size(), 1u);
  // Column 1 is struck by T, the underline and T again; the repeat is kept, in strike order.
  EXPECT_EQ(pages[0].lines[0][0], "T_T");
  EXPECT_EQ(pages[0].lines[0][4], "l_");
}

TEST(PrintStream, EveryFormFeedEndsAPage) {
  const struct {
    std::string stream;
    std::size_t pages;
  } cases[] = {
      {"", 0},
      {"one", 1},
      {"one\r\n\f", 1},
      {"one\r\n\f\f", 2},                  // an empty page between two form feeds
      {"one\r\n\f  \r\n\x1B", 1},          // blanks and commands after the last one make no page
      {"one\r\n\ftwo", 2},                 // text after the last one does
  };
  for (const auto& c : cases) EXPECT_EQ(print_stream(c.stream, kLetterLines).size(), c.pages) << c.stream;

  // The next page starts at its top line, in the column the head was in.
  const auto pages = print_stream("abc\fdef\r\n\r\nghi", kLetterLines);
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(top_lines(pages[1]), (std::vector<std::string>{"   def", "", "ghi"}));
}

TEST(PrintStream, APageLongerThanTheSheetGoesOnToTheNextSheets) {
  std::string sixty_five;
  for (int l = 1; l <= 65; ++l) sixty_five += "L" + std::to_string(l) + "\r\n";
  const struct {
    const char* what;
    std::string stream;
    std::vector<std::size_t> lines_per_page;  // the last struck line of each page, from 1
    std::vector<std::string> first_lines;
  } cases[] = {
      {"65 lines and a form feed: the sheet of 60 is cut", sixty_five + "\f", {60, 5}, {"L1", "L61"}},
      {"no form feed at all", sixty_five + sixty_five, {60, 60, 10}, {"L1", "L61", "L56"}},
      {"60 lines and a form feed give no blank sheet", sixty_five.substr(0, sixty_five.find("L61")) + "\f", {60},
       {"L1"}},
      {"the paper moved past two sheets", std::string(150, '\n') + "x", {0, 0, 31}, {"", "", ""}},
  };
  for (const auto& c : cases) {
    const auto pages = print_stream(c.stream, kLetterLines);
    ASSERT_EQ(pages.size(), c.lines_per_page.size()) << c.what;
    for (std::size_t p = 0; p < pages.size(); ++p) {
      EXPECT_EQ(pages[p].lines.size(), c.lines_per_page[p]) << c.what << ", page " << p + 1;
      // A page without struck lines has no front() to read, so its entry in first_lines is not
      // compared.
      if (!pages[p].lines.empty()) {
        EXPECT_EQ(top_lines(pages[p]).front(), c.first_lines[p]) << c.what << ", page " << p + 1;
      }
    }
  }
}

TEST(PrintStream, ACellStruckOverAndOverKeepsWhatItShows) {
  std::string stream;
  for (int i = 0; i < 100000; ++i) stream += "a\b";
  // The cell is already past the ordered limit here, so a character is added only if the cell
  // lacks it: b and c are added, the a between them is not.
  stream += "b\ba\bc";
  const auto pages = print_stream(stream, kLetterLines);
  ASSERT_EQ(pages.size(), 1u);
  // Sixteen strikes in order, then each character once.
  EXPECT_EQ(pages[0].lines[0][0], std::string(kStrikesKeptInOrder, 'a') + "bc");
}

}  // namespace
}  // namespace zor::tools
