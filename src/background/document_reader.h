#pragma once

#include <string>

#include "platform/platform.h"

namespace zor {

// Reads a background document line by line. A carriage return ends a line
// and a line feed right after it belongs to the same line end; a line feed
// on its own is text. Zero bytes are dropped as if they were not there. The
// character 26 (Ctrl-Z) or the physical end ends the file; a last line
// without a line end reads like the others, and a line may have any length.
class DocumentReader {
 public:
  explicit DocumentReader(ByteReader& bytes) : bytes_(bytes) {}

  // True when no further line is left: the next byte is Ctrl-Z or there is
  // none. Looks one byte ahead and keeps it for the next line.
  bool at_end();

  // Reads the next line into `line` (its earlier text is replaced; the
  // buffer is reused so that long documents need no allocation per line).
  void read_line(std::string& line);

 private:
  static constexpr int kNone = -2;
  static constexpr int kPhysicalEnd = -1;

  // The next byte that is not a zero byte, or kPhysicalEnd; Ctrl-Z reads as
  // kPhysicalEnd and nothing after it is ever read.
  int next();
  int peek();

  ByteReader& bytes_;
  int lookahead_ = kNone;
  bool ended_ = false;
};

}  // namespace zor
