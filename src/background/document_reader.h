#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "print/control_bytes.h"

namespace zor {

// Reads a background document line by line. A carriage return ends a line
// and a line feed right after it belongs to the same line end; a line feed
// on its own is text. Zero bytes are dropped as if they were not there. The
// character 26 (Ctrl-Z) or the physical end ends the file; a last line
// without a line end reads like the others, and a line may have any length.
//
// The bytes come from the file a block at a time into the reader's own
// buffer, and a line is taken from it in runs of plain text.
class DocumentReader {
 public:
  explicit DocumentReader(ByteReader& bytes) : bytes_(bytes) {}
  DocumentReader(const DocumentReader&) = delete;
  DocumentReader& operator=(const DocumentReader&) = delete;

  // True when no further line is left: the next byte is Ctrl-Z or there is
  // none. Looks ahead and keeps what it found for the next line.
  bool at_end() { return !next_is_text(); }

  // Reads the next line without copying it where it can: the text is a view
  // into the reader's buffer, or into `spill` when the line runs over the
  // end of the buffer or holds a control character or zero byte. Valid until
  // the next call.
  //
  // The usual line (its text, its carriage return and a byte after that
  // other than a zero byte, all in the buffer) is taken here, inline, as a
  // view; any other goes through the general reading, which copies. The
  // largest run printed once (bench/largest-run-files with one copy:
  // 200,000 document lines) takes 72.5 million instructions with this view
  // and 92.1 million when every line is copied by the general reading
  // (cachegrind).
  std::string_view next_line(std::string& spill) {
    if (text_at_hand()) {
      const char* stop = first_control_byte(at_, end_);
      if (end_ - stop > 1 && *stop == kCarriageReturn && stop[1] != 0) {
        const std::string_view text(at_, static_cast<std::size_t>(stop - at_));
        plain_ = true;
        at_ = stop + 1;
        if (*at_ == kLineFeed) {
          ++at_;
        } else if (*at_ == kEndOfFileMark) {
          ended_ = true;  // nothing after Ctrl-Z is looked at
        }
        return text;
      }
    }
    return next_line_copied(spill);
  }
  // True when the line last read holds no control character (no byte below
  // 32): the zero bytes dropped from it do not count.
  bool last_line_plain() const { return plain_; }

 private:
  static constexpr std::size_t kBlockSize = 65536;
  static constexpr char kEndOfFileMark = 26;
  static constexpr char kCarriageReturn = 13;
  static constexpr char kLineFeed = 10;

  // Any line, copied into `spill`: over the end of the buffer, with zero
  // bytes or control characters, at the end of the file.
  std::string_view next_line_copied(std::string& spill);

  // Drops zero bytes at the front, refilling the buffer as needed, and notes
  // the end at Ctrl-Z or the physical end. True when a byte other than a
  // zero byte is at hand.
  bool next_is_text() { return text_at_hand() || next_is_text_slowly(); }
  // The usual case: a byte in the buffer that is neither a zero byte nor
  // Ctrl-Z.
  bool text_at_hand() const { return !ended_ && at_ < end_ && *at_ != 0 && *at_ != kEndOfFileMark; }
  bool next_is_text_slowly();
  // Refills the empty buffer from the file; false at the physical end.
  bool refill();

  ByteReader& bytes_;
  bool ended_ = false;
  bool plain_ = true;
  const char* at_ = block_;
  const char* end_ = block_;
  char block_[kBlockSize];
};

}  // namespace zor
