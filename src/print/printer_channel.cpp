#include "print/printer_channel.h"

#include <exception>

#include "input/numbers.h"
#include "print/number_text.h"

namespace zor {
namespace {

constexpr char kCarriageReturn = 13;
constexpr char kBackspace = 8;
constexpr std::string_view kLineEnd = "\r\n";
// A text item this long always starts a new line unless the line is empty.
constexpr std::size_t kLongItem = 256;

}  // namespace

PrinterChannel::PrinterChannel(PrinterSink& sink) : sink_(sink) {}

Statement PrinterChannel::print() { return Statement(*this); }

void PrinterChannel::put(std::string_view bytes) {
  std::size_t start = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto code = static_cast<unsigned char>(bytes[i]);
    if (code >= 32) {
      if (++column_ == kPrinterWidth) {  // the wrap after the 80th character
        buffer_.append(bytes, start, i + 1 - start);
        buffer_ += kLineEnd;
        start = i + 1;
        column_ = 0;
      }
    } else if (code == kCarriageReturn) {
      column_ = 0;
    } else if (code == kBackspace) {
      if (column_ > 0) --column_;
    } else if (code == kFormFeed) {
      form_feed_sent_ = true;
    }
  }
  buffer_.append(bytes, start);
}

void PrinterChannel::put_line_end() { put(kLineEnd); }

void PrinterChannel::deliver() {
  if (!buffer_.empty()) {
    // Swapped out first so that bytes refused by a failing sink are not
    // offered a second time.
    outgoing_.swap(buffer_);
    buffer_.clear();
    sink_.write(outgoing_);
    outgoing_.clear();
  }
  if (form_feed_sent_) {
    form_feed_sent_ = false;
    sink_.flush();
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

void PrinterChannel::flush() {
  deliver();
  sink_.flush();
}

void PrinterChannel::close() {
  deliver();
  sink_.close();
}

Statement::Statement(PrinterChannel& channel)
    : channel_(channel), exceptions_at_start_(std::uncaught_exceptions()) {}

// A statement that was not ended stays in the buffer for the next one,
// unless an exception is leaving it: then its bytes go out now.
Statement::~Statement() {
  if (std::uncaught_exceptions() > exceptions_at_start_) channel_.deliver_while_unwinding();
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
  const int blanks = target - channel_.column();
  if (blanks > 0) {
    std::string& scratch = channel_.scratch_;
    scratch.assign(static_cast<std::size_t>(blanks), ' ');
    channel_.put(scratch);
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
}

void Statement::keep() { channel_.deliver(); }

}  // namespace zor
