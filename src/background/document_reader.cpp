#include "background/document_reader.h"

namespace zor {

bool DocumentReader::refill() {
  const std::size_t got = bytes_.read_bytes(block_, kBlockSize);
  at_ = block_;
  end_ = block_ + got;
  return got > 0;
}

bool DocumentReader::next_is_text_slowly() {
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

std::string_view DocumentReader::next_line_copied(std::string& spill) {
  spill.clear();
  plain_ = true;
  while (next_is_text()) {
    // The run of text up to the carriage return, the next zero byte or
    // Ctrl-Z, or the end of the buffer; other control characters are text.
    const char* stop = at_;
    for (;;) {
      stop = first_control_byte(stop, end_);
      if (stop == end_ || *stop == kCarriageReturn || *stop == 0 || *stop == kEndOfFileMark) break;
      plain_ = false;
      ++stop;
    }
    spill.append(at_, stop);
    at_ = stop;
    if (stop < end_ && *stop == kCarriageReturn) {
      // A line feed after the carriage return (zero bytes between them
      // dropped) belongs to the line end.
      ++at_;
      if (next_is_text() && *at_ == kLineFeed) ++at_;
      return spill;
    }
  }
  return spill;
}

}  // namespace zor
