/*
 * Feeds printer byte streams to page_texts and compares the text of the pages it returns, one
 * string per sheet. Each test runs a table of cases and prints a case's description when its
 * comparison fails. The tests cover page ends, head movement and character conversion, then which
 * character a struck-over cell shows, then where long pages are cut. For the long pages, a pair of
 * helpers builds matching streams and expected texts.
 */
#include "pages/page_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zor::tools {
namespace {

// The expected cut after L60 and the page counts of the 130 line feeds are worked out for this
// value, so they change with it.
constexpr std::size_t kLetterLines = 60;

// "L1\r\n" to "L<last>\r\n", and the text they give: each line ended.
std::string numbered_lines(int first, int last) {
  std::string stream;
  for (int l = first; l <= last; ++l) stream += "L" + std::to_string(l) + "\r\n";
  return stream;
}
std::string numbered_text(int first, int last) {
  std::string text;
  for (int l = first; l <= last; ++l) text += "L" + std::to_string(l) + "\n";
  return text;
}

TEST(PageTexts, APrinterStreamBecomesThePagesAPrinterShows) {
  // Cells skipped before a struck character show as blanks, while blanks after the last one are
  // dropped: "  ok  " gives "  ok". The literal "\x9c" "5" is split because a hex escape takes in
  // every hex digit after it.
  const struct {
    const char* what;
    std::string stream;
    std::vector<std::string> pages;
  } cases[] = {
      {"no stream, no page", "", {}},
      {"a line end gives the line after it", "A\r\nB\r\n\f", {"A\nB\n"}},
      {"one page per form feed", "A\r\n\fB\r\n\f", {"A\n", "B\n"}},
      {"blanks and commands after the last form feed make no page", "A\r\n\f\x12    ", {"A\n"}},
      {"two form feeds give an empty page", "\f\f", {"", ""}},
      {"what follows the last form feed is a page when it strikes", "A\r\n\fB", {"A\n", "B"}},
      {"a blank strikes nothing, a command prints nothing", "  \x0f" "ok  \r\n", {"  ok\n"}},
      {"a form feed keeps the column", "ab\fc", {"ab", "  c"}},
      {"past column 80 the line wraps", std::string(81, 'x'), {std::string(80, 'x') + "\nx"}},
      {"bytes 128 to 255 are code page 437", "\x9c" "5 \xc9\xcd\xbb", {"\u00a35 \u2554\u2550\u2557"}},
      {"a line feed alone keeps the column", "abc\ndef", {"abc\n   def"}},
  };
  for (const auto& c : cases) EXPECT_EQ(page_texts(c.stream, kLetterLines), c.pages) << c.what;
}

TEST(PageTexts, ACellStruckOverShowsItsOwnCharacterNotTheUnderline) {
  // The first character struck that is not an underline is shown: c stays when X follows it, but T
  // replaces an earlier underline. In "Sum\r______" only columns 4 to 6 have nothing but the
  // underline, hence "Sum___".
  const struct {
    const char* what;
    std::string stream;
    std::string text;
  } cases[] = {
      {"a carriage return alone strikes over the line", "abc\r  X\r\n", "abc\n"},
      {"a backspace strikes over the character before", "ab\bZ\r\n", "ab\n"},
      {"an underline struck after the text", "Total\r_____\r\n", "Total\n"},
      {"an underline struck before the text", "_____\rTotal", "Total"},
      {"an underline longer than the text", "Sum\r______", "Sum___"},
      {"bold: the same letters again", "Bold\rBold", "Bold"},
  };
  for (const auto& c : cases) {
    // Comparing with a one-element vector also checks that the stream gives exactly one page.
    EXPECT_EQ(page_texts(c.stream, kLetterLines), std::vector<std::string>{c.text}) << c.what;
  }
}

TEST(PageTexts, APageLongerThanTheSheetIsCutWhereTheSheetEnds) {
  const struct {
    const char* what;
    std::string stream;
    std::size_t lines_per_page;
    std::vector<std::string> pages;
  } cases[] = {
      {"62 lines and a form feed on Letter", numbered_lines(1, 62) + "\f", kLetterLines,
       {numbered_text(1, 60), numbered_text(61, 62)}},
      {"the same on A4's 64 lines", numbered_lines(1, 62) + "\f", 64, {numbered_text(1, 62)}},
      {"a full sheet and a form feed give no blank sheet", numbered_lines(1, 60) + "\f", kLetterLines,
       {numbered_text(1, 60)}},
      {"the paper moved past two sheets before the next strike", std::string(130, '\n') + "x", kLetterLines,
       {std::string(60, '\n'), std::string(60, '\n'), std::string(10, '\n') + "x"}},
  };
  for (const auto& c : cases) EXPECT_EQ(page_texts(c.stream, c.lines_per_page), c.pages) << c.what;
}

}  // namespace
}  // namespace zor::tools
