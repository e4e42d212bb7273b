#include "print/printer_channel.h"

#include <cstdint>
#include <cstring>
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

// True when some byte is a control character (below 32). Eight bytes at a
// time: a byte below 32 is the only way the subtraction borrows into a
// byte's top bit while that bit was clear.
bool has_control_byte(std::string_view bytes) {
  constexpr std::uint64_t kThirtyTwos = 0x2020202020202020u;
  constexpr std::uint64_t kTopBits = 0x8080808080808080u;
  const auto control_in = [](std::uint64_t word) { return ((word - kThirtyTwos) & ~word & kTopBits) != 0; };
  const char* p = bytes.data();
  std::size_t n = bytes.size();
  std::uint64_t word;
  if (n == 0) return false;
  if (n < 8) {
    // The few bytes in a word of blanks.
    word = kThirtyTwos;
    std::memcpy(&word, p, n);
    return control_in(word);
  }
  for (; n > 8; p += 8, n -= 8) {
    std::memcpy(&word, p, 8);
    if (control_in(word)) return true;
  }
  // The last eight bytes, some of them perhaps looked at already.
  std::memcpy(&word, p + n - 8, 8);
  return control_in(word);
}

constexpr std::string_view kBlanks =
    "                                                                                ";
static_assert(kBlanks.size() == kPrinterWidth);

}  // namespace

PrinterChannel::PrinterChannel(PrinterSink& sink) : sink_(sink) {}

Statement PrinterChannel::print() { return Statement(*this); }

void PrinterChannel::put(std::string_view bytes) {
  // Printable bytes that end before the 80th column: no bookkeeping but the
  // column, no wrap.
  if (bytes.size() < static_cast<std::size_t>(kPrinterWidth - column_) && !has_control_byte(bytes)) {
    buffer_.append(bytes);
    column_ += static_cast<int>(bytes.size());
    return;
  }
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

void PrinterChannel::flush() {
  deliver();
  sink_.flush();
}

void PrinterChannel::close() {
  deliver();
  sink_.close();
}

// Asking for the count of uncaught exceptions costs a lookup of
// thread-local storage in the C++ library, twice a statement; so the
// statement asks only when it is left without end() or keep(), which is
// rare. exceptions_at_start_ then only tells an open statement (0) from an
// ended one (kEnded). A statement left open while any exception unwinds
// hands its bytes to the sink at once; one begun and left open inside a
// destructor during unwinding therefore also does, which only delivers the
// same bytes a little earlier.
namespace {
constexpr int kEnded = -1;
}  // namespace

Statement::Statement(PrinterChannel& channel) : channel_(channel), exceptions_at_start_(0) {}

// A statement that was not ended stays in the buffer for the next one,
// unless an exception is leaving it: then its bytes go out now.
Statement::~Statement() {
  if (exceptions_at_start_ != kEnded && std::uncaught_exceptions() > 0) channel_.deliver_while_unwinding();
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
  exceptions_at_start_ = kEnded;
}

void Statement::keep() {
  channel_.deliver();
  exceptions_at_start_ = kEnded;
}

}  // namespace zor
