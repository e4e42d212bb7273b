#include "background/document_reader.h"

#include "print/control_bytes.h"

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

std::string_view DocumentReader::next_line(std::string& spill) {
  bool spilled = false;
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
    const bool line_end = stop < end_ && *stop == kCarriageReturn;
    if (line_end && !spilled && end_ - stop > 1 && stop[1] != 0) {
      // The usual line: all of it and the byte after its carriage return lie
      // in the buffer, so the line is a view of it, and the line feed (or
      // Ctrl-Z) after it is seen without a refill.
      const std::string_view text(at_, static_cast<std::size_t>(stop - at_));
      at_ = stop + 1;
      if (*at_ == kLineFeed) {
        ++at_;
      } else if (*at_ == kEndOfFileMark) {
        ended_ = true;  // nothing after Ctrl-Z is looked at
      }
      return text;
    }
    if (!spilled) spill.clear();
    spill.append(at_, stop);
    spilled = true;
    at_ = stop;
    if (line_end) {
      ++at_;
      if (next_is_text() && *at_ == kLineFeed) ++at_;
      return spill;
    }
  }
  if (!spilled) spill.clear();
  return spill;
}

}  // namespace zor
