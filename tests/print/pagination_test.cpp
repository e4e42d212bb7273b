/*
 * Checks what page_break sends to the printer, what it changes in the Pagination state and when it
 * ends a report. With page numbering on, it fills the page with blank lines, prints a footer and
 * raises the page number. With or without numbering it then sends a form feed, which flushes the
 * sink, and looks at the keyboard once. A waiting Escape key makes it throw, but not before all of
 * that is done.
 */
#include "print/pagination.h"

#include <gtest/gtest.h>

#include <string>

#include "support/memory_platform.h"

namespace zor {
namespace {

const std::string kFooterIndent(37, ' ');  // the footer's first "-" in column 38

class PageBreakTest : public ::testing::Test {
 protected:
  MemoryPrinter sink;
  PrinterChannel printer{sink};
  ScriptedKeyboard keyboard;
  Pagination pagination;

  std::string blank_lines(int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += "\r\n";
    return out;
  }
};

struct FillCase {
  std::int16_t line_counter;
  int blank_lines;
};

TEST_F(PageBreakTest, PageNumberingFillsThePageAndPrintsTheFooter) {
  // The blank lines number 48 less the line counter, and none from 48 on: 40 gives 8, 47 gives 1
  // and 50 gives 0.
  const FillCase cases[] = {{47, 1}, {50, 0}, {48, 0}, {40, 8}, {0, 48}};
  for (const auto& c : cases) {
    MemoryPrinter out;
    PrinterChannel channel(out);
    ScriptedKeyboard keys;
    Pagination state;
    state.page_numbering = 'Y';
    state.line_counter = c.line_counter;
    page_break(channel, state, keys);
    EXPECT_EQ(out.bytes, blank_lines(c.blank_lines) + kFooterIndent + "- 1 -\r\n\f") << c.line_counter;
    EXPECT_EQ(state.page_number, 2);
    EXPECT_EQ(state.line_counter, c.line_counter);  // left as it was found
    EXPECT_EQ(channel.column(), 0);
    EXPECT_EQ(out.flushes, 1);
  }
}

TEST_F(PageBreakTest, NextFooterCarriesTheNextPageNumber) {
  pagination.page_numbering = 'Y';
  pagination.line_counter = 47;
  page_break(printer, pagination, keyboard);
  // Drops the first page so that the comparison sees the second alone. Printing the heading does
  // not move line_counter, which is still 47, hence one blank line again.
  sink.bytes.clear();
  printer.print().text("heading").end();
  page_break(printer, pagination, keyboard);
  EXPECT_EQ(sink.bytes, "heading\r\n" + blank_lines(1) + kFooterIndent + "- 2 -\r\n\f");
  EXPECT_EQ(pagination.page_number, 3);
}

TEST_F(PageBreakTest, FooterFromPageTenOnIsOneColumnWider) {
  pagination.page_numbering = 'Y';
  pagination.line_counter = 50;
  pagination.page_number = 10;
  page_break(printer, pagination, keyboard);
  EXPECT_EQ(sink.bytes, kFooterIndent + "- 10 -\r\n\f");
}

TEST_F(PageBreakTest, FooterStartsOnItsOwnLineAfterAnOpenLine) {
  pagination.page_numbering = 'Y';
  pagination.line_counter = 48;
  // Forty characters reach past column 38, where the footer begins, so it has to go on a new line.
  // A counter of 48 asks for no blank lines, so the single line end is the one that closes the
  // open line.
  printer.print().text(std::string(40, 'x')).keep();
  page_break(printer, pagination, keyboard);
  EXPECT_EQ(sink.bytes, std::string(40, 'x') + "\r\n" + kFooterIndent + "- 1 -\r\n\f");
}

TEST_F(PageBreakTest, WithoutPageNumberingOnlyTheFormFeed) {
  for (const char setting : {'N', ' ', 'y', '\0'}) {
    MemoryPrinter out;
    PrinterChannel channel(out);
    ScriptedKeyboard keys;
    Pagination state;
    state.page_numbering = setting;
    state.line_counter = 12;
    state.page_number = 4;
    page_break(channel, state, keys);
    // Shown as a number, since a blank or a zero byte would not be readable in the message.
    EXPECT_EQ(out.bytes, "\f") << int{setting};
    EXPECT_EQ(state.page_number, 4);
    EXPECT_EQ(state.line_counter, 12);
    EXPECT_EQ(out.flushes, 1);
  }
}

TEST_F(PageBreakTest, EscapeKeyWaitingEndsTheReportAfterTheFormFeed) {
  pagination.page_numbering = 'N';
  keyboard.keys = {std::string(1, kEscapeKey)};
  EXPECT_THROW(page_break(printer, pagination, keyboard), EscapePressed);
  EXPECT_EQ(sink.bytes, "\f");
  EXPECT_EQ(sink.flushes, 1);
  EXPECT_EQ(keyboard.polls, 1);
}

TEST_F(PageBreakTest, LetterKeyIsDroppedAndTheReportGoesOn) {
  pagination.page_numbering = 'N';
  keyboard.keys = {"q"};
  EXPECT_NO_THROW(page_break(printer, pagination, keyboard));
  EXPECT_TRUE(keyboard.keys.empty());
  EXPECT_EQ(keyboard.polls, 1);
}

TEST_F(PageBreakTest, LetterThenEscapeEndsTheReportAtTheNextPageBreak) {
  pagination.page_numbering = 'Y';
  pagination.line_counter = 47;
  // Each page break takes one key, so the Escape behind the letter waits for the second call.
  keyboard.keys = {"a", std::string(1, kEscapeKey)};
  EXPECT_NO_THROW(page_break(printer, pagination, keyboard));
  EXPECT_EQ(keyboard.keys.size(), 1U);
  EXPECT_THROW(page_break(printer, pagination, keyboard), EscapePressed);
  EXPECT_EQ(keyboard.polls, 2);
  EXPECT_EQ(pagination.page_number, 3);  // the second footer was printed first
}

TEST(EscapeCheck, TakesOneKeyAndKnowsOnlyTheEscapeKey) {
  // Each string is what one poll delivers, and a two-byte one is not Escape even when it holds
  // that code. The explicit length keeps the leading zero byte, which would otherwise end the
  // text.
  ScriptedKeyboard keyboard({"x", std::string(1, kEscapeKey), std::string("\0\x1b", 2), "\x1b\x1b"});
  EXPECT_FALSE(escape_key_pressed(keyboard));
  EXPECT_TRUE(escape_key_pressed(keyboard));
  EXPECT_FALSE(escape_key_pressed(keyboard));
  EXPECT_FALSE(escape_key_pressed(keyboard));
  EXPECT_FALSE(escape_key_pressed(keyboard));  // nothing waiting
  EXPECT_EQ(keyboard.polls, 5);
}

TEST(PageTest, PageIsFullWhenTheLineCounterReachesThePageLength) {
  Pagination pagination;
  pagination.line_counter = 46;
  EXPECT_FALSE(page_is_full(pagination));
  pagination.line_counter = 47;
  EXPECT_TRUE(page_is_full(pagination));
  // A counter already past 47 is still a full page, so a test for equality would not do.
  pagination.line_counter = 52;
  EXPECT_TRUE(page_is_full(pagination));
}

}  // namespace
}  // namespace zor
