#include "background/document_reader.h"

namespace zor {
namespace {

constexpr int kCarriageReturn = 13;
constexpr int kLineFeed = 10;
constexpr int kEndOfFileMark = 26;

}  // namespace

int DocumentReader::next() {
  if (lookahead_ != kNone) {
    const int byte = lookahead_;
    lookahead_ = kNone;
    return byte;
  }
  if (ended_) return kPhysicalEnd;
  int byte = bytes_.next_byte();
  while (byte == 0) byte = bytes_.next_byte();
  if (byte == kPhysicalEnd || byte == kEndOfFileMark) {
    ended_ = true;
    return kPhysicalEnd;
  }
  return byte;
}

int DocumentReader::peek() {
  if (lookahead_ == kNone) lookahead_ = next();
  return lookahead_;
}

bool DocumentReader::at_end() { return peek() == kPhysicalEnd; }

void DocumentReader::read_line(std::string& line) {
  line.clear();
  int byte = next();
  for (;;) {
    // The run of plain text bytes goes straight from the reader into the
    // line; only the rare bytes take the slow path.
    while (byte > 0 && byte != kCarriageReturn && byte != kEndOfFileMark) {
      line.push_back(static_cast<char>(byte));
      byte = bytes_.next_byte();
    }
    if (byte == 0) {
      byte = next();
      continue;
    }
    if (byte == kCarriageReturn) {
      if (peek() == kLineFeed) lookahead_ = kNone;
      return;
    }
    ended_ = true;  // Ctrl-Z or the physical end
    return;
  }
}

}  // namespace zor
