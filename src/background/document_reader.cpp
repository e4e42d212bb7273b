#include "background/document_reader.h"

#include <cstring>

namespace zor {
namespace {

constexpr char kCarriageReturn = 13;
constexpr char kLineFeed = 10;
constexpr char kEndOfFileMark = 26;

// The first zero byte or Ctrl-Z in [from, to), or `to`.
const char* first_dropped_or_end_mark(const char* from, const char* to) {
  const auto length = static_cast<std::size_t>(to - from);
  const void* zero = std::memchr(from, 0, length);
  if (zero) to = static_cast<const char*>(zero);
  const void* mark = std::memchr(from, kEndOfFileMark, static_cast<std::size_t>(to - from));
  return mark ? static_cast<const char*>(mark) : to;
}

}  // namespace

bool DocumentReader::refill() {
  const std::size_t got = bytes_.read_bytes(block_, kBlockSize);
  at_ = block_;
  end_ = block_ + got;
  return got > 0;
}

bool DocumentReader::next_is_text() {
  for (;;) {
    if (ended_) return false;
    while (at_ < end_ && *at_ == 0) ++at_;
    if (at_ < end_) {
      if (*at_ != kEndOfFileMark) return true;
      ended_ = true;  // nothing after Ctrl-Z is looked at
      return false;
    }
    if (!refill()) ended_ = true;
  }
}

bool DocumentReader::at_end() { return !next_is_text(); }

void DocumentReader::read_line(std::string& line) {
  line.clear();
  while (next_is_text()) {
    // The run of plain text up to the carriage return, the next zero byte or
    // Ctrl-Z, or the end of the buffer goes into the line at once.
    const void* cr = std::memchr(at_, kCarriageReturn, static_cast<std::size_t>(end_ - at_));
    const char* line_end = cr ? static_cast<const char*>(cr) : end_;
    const char* stop = first_dropped_or_end_mark(at_, line_end);
    line.append(at_, stop);
    at_ = stop;
    if (stop == line_end && cr) {
      ++at_;  // the carriage return
      if (next_is_text() && *at_ == kLineFeed) ++at_;
      return;
    }
  }
}

}  // namespace zor
