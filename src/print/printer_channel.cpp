#include "print/printer_channel.h"

#include <cstdint>
#include <cstring>
#include <exception>

#include "base/stored_numbers.h"
#include "print/control_bytes.h"
#include "print/number_text.h"

namespace zor {
namespace {

constexpr char kCarriageReturn = 13;
constexpr char kBackspace = 8;
constexpr std::string_view kLineEnd = "\r\n";
// A text item this long always starts a new line unless the line is empty.
constexpr std::size_t kLongItem = 256;

constexpr std::string_view kBlanks =
    "                                                                                ";
static_assert(kBlanks.size() == kPrinterWidth);

}  // namespace

PrinterChannel::PrinterChannel(PrinterSink& sink) : sink_(sink) {}

Statement PrinterChannel::print() { return Statement(*this); }

void PrinterChannel::put(std::string_view bytes) {
  const char* at = bytes.data();
  const char* const end = at + bytes.size();
  while (at < end) {
    // A run of printable characters: it wraps each time it fills the line
    // to its 80th character.
    const char* control = first_control_byte(at, end);
    auto printable = static_cast<std::size_t>(control - at);
    while (printable > 0) {
      const auto room = static_cast<std::size_t>(kPrinterWidth - column_);
      if (printable < room) {
        buffer_.append(at, printable);
        column_ += static_cast<int>(printable);
        at += printable;
        break;
      }
      buffer_.append(at, room);
      buffer_.append(kLineEnd.data(), kLineEnd.size());
      column_ = 0;
      at += room;
      printable -= room;
    }
    if (at == end) break;
    // A control character: only the carriage return, the backspace and the
    // form feed change what the channel keeps.
    const char code = *at++;
    buffer_ += code;
    if (code == kCarriageReturn) {
      column_ = 0;
    } else if (code == kBackspace) {
      if (column_ > 0) --column_;
    } else if (code == kFormFeed) {
      form_feed_sent_ = true;
    }
  }
}

// The carriage return sets the column to 0; the line feed leaves it.
void PrinterChannel::put_line_end() {
  buffer_.append(kLineEnd.data(), kLineEnd.size());
  column_ = 0;
}

void PrinterChannel::deliver() {
  if (!buffer_.empty()) {
    // Bytes refused by a failing sink are dropped, not offered a second time.
    try {
      sink_.write(buffer_);
    } catch (...) {
      buffer_.clear();
      throw;
    }
    buffer_.clear();
  }
  if (form_feed_sent_) {
    form_feed_sent_ = false;
    sink_.page_end();
  }
}

void PrinterChannel::deliver_while_unwinding() noexcept {
  try {
    deliver();
  } catch (...) {
  }
}

void PrinterChannel::send(std::string_view bytes) {
  put(bytes);
  deliver();
}

void PrinterChannel::line_end() {
  put_line_end();
  deliver();
}

void PrinterChannel::print_line_at(int column, std::string_view text, bool plain) {
  // On an empty line the column move is column - 1 blanks, the fit rule
  // cannot start a new line, and the text cannot wrap while it ends before
  // the 80th column: the line is put together here and handed over at once.
  if (column_ == 0 && buffer_.empty() && !form_feed_sent_ && column >= 1 && column <= kPrinterWidth &&
      text.size() < static_cast<std::size_t>(kPrinterWidth - (column - 1)) && plain) {
    const auto blanks = static_cast<std::size_t>(column - 1);
    const std::size_t length = blanks + text.size() + kLineEnd.size();
    char line[kPrinterWidth + 2];
    std::memcpy(line, kBlanks.data(), blanks);
    std::memcpy(line + blanks, text.data(), text.size());
    std::memcpy(line + blanks + text.size(), kLineEnd.data(), kLineEnd.size());
    sink_.write(std::string_view(line, length));
    return;
  }
  print().at(column).text(text).end();
}

void PrinterChannel::flush() {
  deliver();
  sink_.flush();
}

void PrinterChannel::close() {
  deliver();
  sink_.close();
}

// Asking for the count of uncaught exceptions costs a lookup of
// thread-local storage in the C++ library, so the statement asks only when
// it is left without end() or keep(), which is rare. A statement left open
// while any exception unwinds hands its bytes to the sink at once; one begun
// and left open inside a destructor during unwinding therefore also does,
// which only delivers the same bytes a little earlier.
Statement::Statement(PrinterChannel& channel) : channel_(channel) {}

// A statement that was not ended stays in the buffer for the next one,
// unless an exception is leaving it: then its bytes go out now.
Statement::~Statement() {
  if (!ended_ && std::uncaught_exceptions() > 0) channel_.deliver_while_unwinding();
}

void Statement::fit(std::size_t length) {
  const int column = channel_.column();
  if (column != 0 && (length > static_cast<std::size_t>(kPrinterWidth - column) || length >= kLongItem)) {
    channel_.put_line_end();
  }
}

Statement& Statement::text(std::string_view text) {
  fit(text.size());
  channel_.put(text);
  return *this;
}

Statement& Statement::number(std::int16_t value) {
  std::string item = number_text(value);
  item += ' ';
  fit(item.size());
  channel_.put(item);
  return *this;
}

Statement& Statement::at(int column) {
  if (column < 0) column = 0;
  if (column > kPrinterWidth) column %= kPrinterWidth;
  const int target = column > 0 ? column - 1 : 0;
  if (channel_.column() > target) channel_.put_line_end();
  // The blanks end at column n - 1 at the most: no wrap.
  const int blanks = target - channel_.column();
  if (blanks > 0) {
    channel_.buffer_.append(kBlanks.data(), static_cast<std::size_t>(blanks));
    channel_.column_ += blanks;
  }
  return *this;
}

Statement& Statement::at_fraction(double column) { return at(store_int16(column)); }

Statement& Statement::amount(const Picture& picture, float value) {
  std::string& scratch = channel_.scratch_;
  scratch.clear();
  append_through_picture(scratch, picture, value);
  channel_.put(scratch);
  return *this;
}

Statement& Statement::amount_double(const Picture& picture, double value) {
  std::string& scratch = channel_.scratch_;
  scratch.clear();
  append_through_picture_double(scratch, picture, value);
  channel_.put(scratch);
  return *this;
}

Statement& Statement::form_feed() { return text(std::string_view(&kFormFeed, 1)); }

void Statement::end() {
  channel_.put_line_end();
  channel_.deliver();
  ended_ = true;
}

void Statement::keep() {
  channel_.deliver();
  ended_ = true;
}

}  // namespace zor
