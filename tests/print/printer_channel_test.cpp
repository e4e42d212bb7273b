#include "print/printer_channel.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <string>

#include "base/stored_numbers.h"
#include "print/control_bytes.h"

#include "support/memory_platform.h"
#include "base/run_error.h"
#include "support/visible_blanks.h"

namespace zor {
namespace {

using zortest::blanks;
using zortest::shown;

class PrinterChannelTest : public ::testing::Test {
 protected:
  MemoryPrinter sink;
  PrinterChannel printer{sink};

  std::string printed() const { return shown(sink.bytes); }
};

TEST_F(PrinterChannelTest, LineOfEightyCharactersGetsAnEmptyLineAfterIt) {
  printer.print().text(std::string(80, 'x')).end();
  EXPECT_EQ(sink.bytes, std::string(80, 'x') + "\r\n\r\n");
  EXPECT_EQ(printer.column(), 0);
}

TEST_F(PrinterChannelTest, LineOfSeventyNineCharactersEndsOnce) {
  printer.print().text(std::string(79, 'x')).end();
  EXPECT_EQ(sink.bytes, std::string(79, 'x') + "\r\n");
}

TEST_F(PrinterChannelTest, WrapHappensInsideAnItemAfterTheEightiethCharacter) {
  printer.print().at(76).amount(wide_amount_picture(), 123456.0f).end();
  // 75 blanks, then "··123,456": the 80th character is the "3"
  EXPECT_EQ(sink.bytes, std::string(77, ' ') + "123\r\n,456\r\n");
}

struct FitCase {
  int column;
  std::size_t length;
  bool new_line;
};

TEST_F(PrinterChannelTest, FitRuleForTextItems) {
  const FitCase cases[] = {
      {70, 20, true},    // does not fit on the rest of the line: starts in column 1
      {60, 20, false},   // fits exactly
      {61, 20, true},
      {0, 100, false},   // an empty line takes anything, and wraps it
      {1, 256, true},    // 256 characters or more never continue a line
      {0, 256, false},
  };
  for (const auto& c : cases) {
    MemoryPrinter out;
    PrinterChannel channel(out);
    channel.print().text(std::string(static_cast<std::size_t>(c.column), 'a')).keep();
    channel.print().text(std::string(c.length, 'b')).keep();
    std::string expected(static_cast<std::size_t>(c.column), 'a');
    if (c.new_line) expected += "\r\n";
    std::size_t column = c.new_line ? 0 : static_cast<std::size_t>(c.column);
    for (std::size_t i = 0; i < c.length; ++i) {
      expected += 'b';
      if (++column == 80) {
        expected += "\r\n";
        column = 0;
      }
    }
    EXPECT_EQ(shown(out.bytes), shown(expected)) << "column " << c.column << " length " << c.length;
  }
}

TEST_F(PrinterChannelTest, PlainNumberItemTakesTheFitRuleWithItsBlank) {
  printer.print().text(std::string(77, 'a')).number(12).end();  // " 12 " needs four columns
  EXPECT_EQ(sink.bytes, std::string(77, 'a') + "\r\n 12 \r\n");
}

TEST_F(PrinterChannelTest, PictureNumbersDoNotTakeTheFitRule) {
  printer.print().text(std::string(79, 'a')).amount(two_digit_picture(), 42.0f).end();
  EXPECT_EQ(sink.bytes, std::string(79, 'a') + "4\r\n2\r\n");
}

TEST_F(PrinterChannelTest, PageFooterItemsAndPlainNumbers) {
  printer.print().text("-").number(3).text("-").end();
  printer.print().text("-").number(12).text("-").end();
  printer.print().number(-5).number(0).end();
  EXPECT_EQ(printed(), "-·3·-<CR><LF>-·12·-<CR><LF>-5··0·<CR><LF>");
}

TEST_F(PrinterChannelTest, ColumnMoves) {
  printer.print().text(std::string(70, 'a')).at(68).text("x").end();
  EXPECT_EQ(sink.bytes, std::string(70, 'a') + "\r\n" + std::string(67, ' ') + "x\r\n");
}

TEST_F(PrinterChannelTest, ColumnMoveToTheCurrentColumnSendsNothing) {
  printer.print().text("abc").at(4).text("d").at(5).keep();
  EXPECT_EQ(sink.bytes, "abcd");
  EXPECT_EQ(printer.column(), 4);
}

struct MoveCase {
  int column;
  int lands_in;  // column of the next character, from 1
};

TEST_F(PrinterChannelTest, ColumnMoveRange) {
  const MoveCase cases[] = {
      {1, 1}, {0, 1}, {-3, 1}, {38, 38}, {80, 80}, {81, 1}, {90, 10}, {160, 1},
  };
  for (const auto& c : cases) {
    MemoryPrinter out;
    PrinterChannel channel(out);
    channel.print().at(c.column).text("x").keep();
    EXPECT_EQ(out.bytes.substr(0, static_cast<std::size_t>(c.lands_in)),
              std::string(static_cast<std::size_t>(c.lands_in - 1), ' ') + "x")
        << c.column;
  }
}

TEST_F(PrinterChannelTest, FractionalColumnRoundsHalfToEven) {
  printer.print().at_fraction(17.5).text("x").end();
  printer.print().at_fraction(16.5).text("y").end();
  printer.print().at_fraction(16.51).text("z").end();
  EXPECT_EQ(sink.bytes, std::string(17, ' ') + "x\r\n" + std::string(15, ' ') + "y\r\n" + std::string(16, ' ') + "z\r\n");
}

TEST_F(PrinterChannelTest, KeepLineMarkerLeavesTheLineOpen) {
  printer.print().text("YEAR").keep();
  EXPECT_EQ(sink.bytes, "YEAR");  // handed over, not held back
  printer.print().at(10).amount(whole_amount_picture(), 5.0f).keep();
  printer.print().end();
  printer.print().end();  // an empty statement is a blank line
  EXPECT_EQ(printed(), "YEAR·····" "······5·<CR><LF><CR><LF>");
}

TEST_F(PrinterChannelTest, ControlCharactersAndTheColumn) {
  printer.send("abc\b");
  EXPECT_EQ(printer.column(), 2);
  printer.send("\b\b\b\b");
  EXPECT_EQ(printer.column(), 0);
  printer.send("xyz\r");
  EXPECT_EQ(printer.column(), 0);
  printer.send("xy\n\f\t\x1b");
  EXPECT_EQ(printer.column(), 2);
  printer.send("\x7f\xff");  // codes 127 and 255 are printable
  EXPECT_EQ(printer.column(), 4);
}

// A carriage return or a backspace anywhere in a longer text still keeps the
// column; bytes from 32 up, high ones included, all count.
TEST_F(PrinterChannelTest, ControlCharactersAtEveryPlaceOfAText) {
  for (std::size_t at = 0; at < 24; ++at) {
    SCOPED_TRACE(at);
    std::string text(24, 'a');
    text[at] = '\r';
    printer.send(text);
    EXPECT_EQ(printer.column(), static_cast<int>(23 - at));
    printer.line_end();
    text[at] = '\b';
    printer.send(text);
    EXPECT_EQ(printer.column(), at == 0 ? 23 : 22);
    printer.line_end();
    text[at] = '\x1f';
    printer.send(text);
    EXPECT_EQ(printer.column(), 23);
    printer.line_end();
  }
  std::string high;
  for (int code = 32; code < 256; code += 9) high += static_cast<char>(code);
  high += "\x80\xa0\xff";
  printer.send(high);
  EXPECT_EQ(printer.column(), static_cast<int>(high.size()));
}

// Numbers through pictures at every column: straight on the line, or
// wrapped after the 80th character; a picture with a control character among
// its literal characters keeps the column as any text does.
TEST_F(PrinterChannelTest, NumbersThroughPicturesAtEveryColumn) {
  for (int at = 60; at <= 80; ++at) {
    SCOPED_TRACE(at);
    sink.bytes.clear();
    printer.print().at(at).amount(wide_amount_picture(), 1234567.0f).end();
    std::string expected = std::string(static_cast<std::size_t>(at - 1), ' ') + "1,234,567";
    if (expected.size() >= 80) expected.insert(80, "\r\n");
    EXPECT_EQ(sink.bytes, expected + "\r\n");
  }
  sink.bytes.clear();
  printer.print().text("xyz").amount(Picture("\r##"), 42.0f).amount_double(Picture("##\b"), 7.0).keep();
  EXPECT_EQ(sink.bytes, "xyz\r42 7\b");
  EXPECT_EQ(printer.column(), 3);  // "42 7" after the carriage return, less the backspace
}

// A number that ends the run leaves none of its bytes; what the statement
// printed before it still reaches the printer.
TEST_F(PrinterChannelTest, AnOverflowingNumberLeavesNothingOfItself) {
  EXPECT_THROW(printer.print().text("A").amount(whole_amount_picture(), std::numeric_limits<float>::infinity()).end(),
               RunError);
  EXPECT_EQ(sink.bytes, "A");
  EXPECT_THROW(printer.print().text("B").amount_double(wide_amount_picture(), std::numeric_limits<double>::quiet_NaN()).end(),
               RunError);
  EXPECT_EQ(sink.bytes, "AB");
}

TEST_F(PrinterChannelTest, LineEndRightAfterAWrapStillSendsOneLineEnd) {
  printer.send(std::string(80, 'x'));
  printer.line_end();
  EXPECT_EQ(sink.bytes, std::string(80, 'x') + "\r\n\r\n");
}

TEST_F(PrinterChannelTest, FormFeedFlushesTheSink) {
  printer.print().text("page").end();
  EXPECT_EQ(sink.flushes, 0);
  printer.print().form_feed().keep();
  EXPECT_EQ(sink.flushes, 1);
  EXPECT_EQ(sink.bytes, "page\r\n\f");
  EXPECT_EQ(printer.column(), 0);
  printer.print().text("next").end();  // the next page's first line follows the form feed
  EXPECT_EQ(sink.bytes, "page\r\n\fnext\r\n");
}

TEST_F(PrinterChannelTest, CloseSendsNothingAndTheNextByteReopens) {
  printer.print().text("ab").keep();
  printer.close();
  EXPECT_FALSE(sink.open);
  EXPECT_EQ(sink.bytes, "ab");
  EXPECT_EQ(printer.column(), 2);  // not reset by the close
  printer.send("c");
  EXPECT_TRUE(sink.open);
  EXPECT_EQ(sink.opens, 2);
}

TEST_F(PrinterChannelTest, PrinterFailureEndsTheRunWithItsMessage) {
  sink.fail_at_byte = 5;
  sink.fail_message = "Out of paper";
  printer.print().text("abc").end();
  try {
    printer.print().text("defg").end();
    ADD_FAILURE() << "no error";
  } catch (const RunError& error) {
    EXPECT_STREQ(error.what(), "Out of paper");
  }
  EXPECT_EQ(sink.bytes, "abc\r\n");
}

TEST_F(PrinterChannelTest, WhatWasPrintedBeforeAnErrorIsOnPaper) {
  EXPECT_THROW(printer.print().text("TOTAL").at(20).amount(wide_amount_picture(), store_single(1e300)).end(), RunError);
  EXPECT_EQ(sink.bytes, "TOTAL" + std::string(14, ' '));
  EXPECT_THROW(printer.print().text("x").amount(two_digit_picture(), std::numeric_limits<float>::infinity()).end(), RunError);
  EXPECT_EQ(sink.bytes, "TOTAL" + std::string(14, ' ') + "x");
}

TEST_F(PrinterChannelTest, StatementLeftOpenGoesOutWithTheNextOne) {
  {
    auto statement = printer.print();
    statement.text("ab");
  }
  EXPECT_EQ(printer.column(), 2);
  printer.print().text("c").end();
  EXPECT_EQ(sink.bytes, "abc\r\n");
}

// The channel's rules one byte at a time: a byte from 32 up is printed and
// counted, and after the 80th on a line comes a line end; a carriage return
// sets the column to 0, a backspace lowers it, other control characters
// leave it.
struct BytewiseChannel {
  std::string bytes;
  int column = 0;
  void send(std::string_view text) {
    for (const char c : text) {
      bytes += c;
      const auto code = static_cast<unsigned char>(c);
      if (code >= 32) {
        if (++column == 80) {
          bytes += "\r\n";
          column = 0;
        }
      } else if (code == 13) {
        column = 0;
      } else if (code == 8 && column > 0) {
        --column;
      }
    }
  }
};

// Texts of printable runs of every length (past 80 and 160 too) mixed with
// control characters, sent from every column the texts before them left.
TEST_F(PrinterChannelTest, SentTextsFollowTheRulesByteForByte) {
  std::mt19937 random(20261221);
  const auto pick = [&random](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
  const std::string controls = std::string("\r\b\f\n\t\x1b\x1f", 7) + std::string(1, '\0');
  BytewiseChannel expected;
  for (int n = 0; n < 3000; ++n) {
    std::string text;
    for (int part = pick(0, 4); part > 0; --part) {
      for (int k = pick(0, 170); k > 0; --k) text += static_cast<char>(pick(0, 3) == 0 ? pick(32, 255) : 'a' + k % 26);
      if (pick(0, 1) == 1) text += controls[static_cast<std::size_t>(pick(0, 7))];
    }
    printer.send(text);
    expected.send(text);
    ASSERT_EQ(printer.column(), expected.column) << n;
  }
  EXPECT_EQ(sink.bytes, expected.bytes);
}

// A whole line at a column is the statement at(column).text(text).end(),
// whatever the text, the column and the column the line found.
TEST_F(PrinterChannelTest, LineAtAColumnIsTheStatementOfItsItems) {
  MemoryPrinter statement_sink;
  PrinterChannel statements(statement_sink);
  std::mt19937 random(7);
  const auto pick = [&random](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
  for (int n = 0; n < 4000; ++n) {
    const int open = pick(0, 3) == 0 ? pick(1, 85) : 0;  // an open line left by a kept statement
    if (open > 0) {
      printer.print().text(std::string(static_cast<std::size_t>(open), 'o')).keep();
      statements.print().text(std::string(static_cast<std::size_t>(open), 'o')).keep();
    }
    std::string text(static_cast<std::size_t>(pick(0, 90)), 't');
    if (pick(0, 4) == 0 && !text.empty()) text[static_cast<std::size_t>(pick(0, static_cast<int>(text.size()) - 1))] = '\b';
    const int column = pick(-2, 84);
    printer.print_line_at(column, text, !has_control_byte(text));
    statements.print().at(column).text(text).end();
    ASSERT_EQ(sink.bytes, statement_sink.bytes) << n << " column " << column << " length " << text.size();
    ASSERT_EQ(printer.column(), statements.column());
  }
}

}  // namespace
}  // namespace zor
