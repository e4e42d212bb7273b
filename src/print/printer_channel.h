#pragma once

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
class PrinterChannel {
 public:
  explicit PrinterChannel(PrinterSink& sink);

  // A print statement; finish it with end() (line end) or keep() (the
  // keep-line marker: the line stays open for the next statement).
  Statement print();

  // Sends bytes with the column bookkeeping and the automatic wrap.
  void send(std::string_view bytes);
  // Carriage return and line feed.
  void line_end();
  int column() const { return column_; }

  // Delivers what is buffered (also done at every form feed).
  void flush();
  // Closes the device; the next byte opens it again.
  void close();

 private:
  PrinterSink& sink_;
  int column_ = 0;
};

// One print statement, built item by item.
class Statement {
 public:
  explicit Statement(PrinterChannel& channel) : channel_(channel) {}

  // Text item, under the fit rule.
  Statement& text(std::string_view text);
  // Plain number item: number text and one blank, under the fit rule.
  Statement& number(std::int16_t value);
  // Column move: the next character lands in column n (from 1).
  Statement& at(int column);
  // Column move to a column computed as a fraction (rounded half to even).
  Statement& at_fraction(double column);
  // A single through a picture (no fit rule, only the wrap).
  Statement& amount(const Picture& picture, float value);
  // A double-precision value through a picture.
  Statement& amount_double(const Picture& picture, double value);

  // Ends the statement with a line end.
  void end();
  // Ends the statement with the keep-line marker.
  void keep();

 private:
  PrinterChannel& channel_;
};

}  // namespace zor
