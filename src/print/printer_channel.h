#pragma once

#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "print/picture.h"

namespace zor {

inline constexpr int kPrinterWidth = 80;
inline constexpr char kFormFeed = 12;

class Statement;

// The one printer channel of the run: sends bytes to the printer sink, keeps
// the printer column and wraps a line after its 80th printable character.
//
// The printer column counts the printable characters (codes 32 to 255) sent
// since the last carriage return; a backspace lowers it, every other control
// character leaves it. A statement's bytes are handed to the sink together
// when the statement ends (line end or keep-line marker); after a form feed
// the sink is told of the page end, and it may hold a page for a moment
// (PrinterSink::page_end) as long as flush() and close() deliver it.
class PrinterChannel {
 public:
  explicit PrinterChannel(PrinterSink& sink);
  PrinterChannel(const PrinterChannel&) = delete;
  PrinterChannel& operator=(const PrinterChannel&) = delete;

  // A print statement; finish it with end() (line end) or keep() (the
  // keep-line marker: the line stays open for the next statement).
  [[nodiscard]] Statement print();

  // Sends bytes with the column bookkeeping and the automatic wrap, outside
  // any statement (no fit rule, no line end), and hands them to the sink.
  void send(std::string_view bytes);
  // Carriage return and line feed.
  void line_end();
  // The statement print().at(column).text(text).end(), byte for byte, for a
  // text whose caller knows whether it is `plain` (holds no byte below 32):
  // a plain line that fits is put together and handed over in one piece.
  // The document reader knows it from finding the line's end: the largest
  // run printed once (bench/largest-run-files with one copy, 200,000
  // document lines) takes 72.5 million instructions so and 85.7 million
  // when the channel looks for control characters again (cachegrind).
  void print_line_at(int column, std::string_view text, bool plain);
  int column() const { return column_; }

  // Delivers what is buffered and flushes the sink.
  void flush();
  // Delivers what is buffered and closes the device (the run does so once,
  // after its closing string). Sends nothing itself and leaves the printer
  // column as it is.
  void close();

 private:
  friend class Statement;

  // Appends bytes with the column bookkeeping and the wrap, without handing
  // them to the sink yet.
  void put(std::string_view bytes);
  void put_line_end();
  // Hands what is buffered to the sink; tells it of the page end after a
  // form feed.
  void deliver();
  // The same while an exception unwinds: a second failure of the sink is
  // dropped, the first error is the one that ends the run.
  void deliver_while_unwinding() noexcept;

  PrinterSink& sink_;
  int column_ = 0;
  bool form_feed_sent_ = false;
  std::string buffer_, scratch_;
};

// One print statement, built item by item:
//   printer.print().at(1).text(year).at(20).amount(wide_amount_picture(), cost).end();
//
// A statement left without end() or keep() because an exception unwinds
// through it still hands its bytes to the sink, so that what was printed
// before the run ended is on paper.
class Statement {
 public:
  explicit Statement(PrinterChannel& channel);
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement();

  // Text item, under the fit rule: when the line already holds characters
  // and the text is longer than the rest of the line (or 256 characters or
  // more), a line end comes first.
  Statement& text(std::string_view text);
  // Plain number item: number text and one blank, under the fit rule.
  Statement& number(std::int16_t value);
  // Column move: the next character lands in column n (from 1). A negative
  // n counts as 0, an n above 80 is taken modulo 80; a line end first when
  // the line has already passed the column.
  Statement& at(int column);
  // Column move to a column computed as a fraction (rounded half to even,
  // 17.5 gives 18, 16.5 gives 16).
  Statement& at_fraction(double column);
  // A single through a picture (no fit rule, only the wrap).
  Statement& amount(const Picture& picture, float value);
  // A double-precision value through a picture.
  Statement& amount_double(const Picture& picture, double value);
  // The form feed character as a text item.
  Statement& form_feed();

  // A fractional column goes through at_fraction(), a double through
  // amount_double() or store_single(), a single's number text through
  // text(number_text(v)): never silently truncated.
  template <std::floating_point T>
  Statement& at(T column) = delete;
  template <std::floating_point T>
  Statement& number(T value) = delete;
  template <typename T>
    requires std::same_as<T, double>
  Statement& amount(const Picture& picture, T value) = delete;

  // Ends the statement with a line end.
  void end();
  // Ends the statement with the keep-line marker.
  void keep();

 private:
  void fit(std::size_t length);

  PrinterChannel& channel_;
  bool ended_ = false;  // end() or keep() has handed the statement over
};

}  // namespace zor
