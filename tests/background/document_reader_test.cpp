/*
 * Checks how DocumentReader splits a document into lines and where it stops. The same contents are
 * read through the in-memory file system and through a reader that hands out small blocks, and
 * both must give the same lines. The loops ask at_end() before next_line() and pass one spill
 * string to all calls of a reader. A last test counts the reads to show that nothing is requested
 * beyond the end.
 */
#include "background/document_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "print/control_bytes.h"
#include "support/memory_platform.h"

namespace zor {
namespace {

using namespace std::string_literals;

// Each line is copied into the list before the next call, which gets the same spill string again.
std::vector<std::string> read_all_lines(const std::string& content) {
  MemoryFileSystem files;
  files.files["1.DOC"] = content;
  auto input = files.open_input("1.DOC");
  DocumentReader reader(*input);
  std::vector<std::string> lines;
  std::string spill;
  while (!reader.at_end()) {
    lines.emplace_back(reader.next_line(spill));
    if (lines.size() > 100) break;  // a reader that never ends
  }
  return lines;
}

struct LineCase {
  const char* what;
  std::string content;
  std::vector<std::string> lines;
};

// A reader of blocks of a few bytes each, so that every line end, zero byte
// and Ctrl-Z also meets a block boundary.
class BlockReader : public ByteReader {
 public:
  BlockReader(std::string data, std::size_t block) : data_(std::move(data)), block_(block) {}
  std::size_t read_bytes(char* into, std::size_t most) override {
    // Once the data is used up this is 0, which is how a ByteReader reports the end, so block must
    // be at least 1. With blocks of 2, "Tuition\r\n" arrives as Tu, it, io, n and the carriage
    // return, then the line feed alone.
    const std::size_t take = std::min({most, block_, data_.size() - at_});
    data_.copy(into, take, at_);
    at_ += take;
    return take;
  }
  void close() override {}

 private:
  std::string data_;
  std::size_t block_;
  std::size_t at_ = 0;
};

// Besides the lines, this checks last_line_plain(), which speaks of the line just returned and so
// is asked before the next call. It is compared with the delivered text, in which dropped zero
// bytes no longer appear.
std::vector<std::string> read_all_lines_in_blocks(const std::string& content, std::size_t block) {
  BlockReader bytes(content, block);
  DocumentReader reader(bytes);
  std::vector<std::string> lines;
  std::string spill;
  while (!reader.at_end() && lines.size() <= 100) {
    const std::string line(reader.next_line(spill));
    // The printer takes a short cut for lines the reader calls plain.
    EXPECT_EQ(reader.last_line_plain(), !has_control_byte(line)) << lines.size();
    lines.push_back(line);
  }
  return lines;
}

class DocumentLines : public testing::TestWithParam<LineCase> {};

TEST_P(DocumentLines, ReadAsTheLineRulesSay) {
  EXPECT_EQ(read_all_lines(GetParam().content), GetParam().lines);
  // Blocks of 1 put a boundary between all neighbouring bytes; 4096 holds any of these cases
  // whole.
  for (const std::size_t block : {1, 2, 3, 5, 4096}) {
    SCOPED_TRACE("blocks of " + std::to_string(block));
    EXPECT_EQ(read_all_lines_in_blocks(GetParam().content, block), GetParam().lines);
  }
}

// The s suffix keeps zero bytes that would otherwise end the literal. "\x1a" stands apart from
// "Board" because B is a hex digit and would be read as part of the escape.
INSTANTIATE_TEST_SUITE_P(
    Cases, DocumentLines,
    testing::Values(
        LineCase{"nothing", "", {}},
        LineCase{"carriage return and line feed", "Tuition\r\nBooks\r\n", {"Tuition", "Books"}},
        LineCase{"carriage return alone", "Tuition\rBooks\r", {"Tuition", "Books"}},
        LineCase{"last line without line end", "Tuition\r\nBooks", {"Tuition", "Books"}},
        LineCase{"lone line feed is text", "Room\nBoard\r\n", {"Room\nBoard"}},
        LineCase{"line feed opening a line", "Room\r\n\nBoard\r\n", {"Room", "\nBoard"}},
        LineCase{"only one line feed belongs to the line end", "Room\r\n\n", {"Room", "\n"}},
        LineCase{"carriage return twice", "Room\r\r\nBoard", {"Room", "", "Board"}},
        LineCase{"only a line end", "\r\n", {""}},
        LineCase{"zero bytes dropped", "Ro\0om\0\r\n\0"s, {"Room"}},
        LineCase{"zero byte between carriage return and line feed", "Room\r\0\nBoard"s, {"Room", "Board"}},
        LineCase{"only zero bytes", "\0\0"s, {}},
        LineCase{"only Ctrl-Z", "\x1a", {}},
        LineCase{"Ctrl-Z ends a line and the file", "Room\x1a\r\nBoard\r\n", {"Room"}},
        LineCase{"Ctrl-Z after a line end", "Room\r\n\x1a" "Board", {"Room"}},
        LineCase{"Ctrl-Z after a carriage return", "Room\r\x1a\n", {"Room"}},
        LineCase{"other control and high bytes are text", "\t\x08\xe9t\xe9\x7f\r\n", {"\t\x08\xe9t\xe9\x7f"}},
        LineCase{"control characters deep in long lines",
                 "Tuition and fees\tper year\x01 of school\x1b\x1f end\nof line\r\nRoom and board per\0 year of"
                 " school\0\0\0\0\0\0\0\0 in all\r\0\0\0\0\0\0\0\0\0\nBooks and supplies for every term\x1a more"s,
                 {"Tuition and fees\tper year\x01 of school\x1b\x1f end\nof line", "Room and board per year of school in all",
                  "Books and supplies for every term"}}),
    [](const testing::TestParamInfo<LineCase>& info) {
      std::string name;
      // GoogleTest accepts only letters, digits and underscores here and needs distinct names, so
      // two descriptions must not differ in punctuation alone. The cast is needed because isalnum
      // is undefined for negative values.
      for (const char* c = info.param.what; *c; ++c) name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
      return name;
    });

// In blocks of 4096 the long line has to be put together from 25 reads.
TEST(DocumentReader, LineOfAnyLength) {
  const std::string long_line(100000, 'x');
  EXPECT_EQ(read_all_lines(long_line + "\r\nshort\r\n"), (std::vector<std::string>{long_line, "short"}));
  EXPECT_EQ(read_all_lines_in_blocks(long_line + "\r\nshort\r\n", 4096),
            (std::vector<std::string>{long_line, "short"}));
}

// The reader asks for no byte after Ctrl-Z, and for none after the physical
// end has once been reported (a file that hands out one byte at a time
// shows each byte asked for).
TEST(DocumentReader, ReadsNothingPastTheEnd) {
  class CountingReader : public ByteReader {
   public:
    explicit CountingReader(std::string d) : data(std::move(d)) {}
    std::string data;
    std::size_t calls = 0;
    std::size_t read_bytes(char* into, std::size_t) override {
      // With one byte per call the count of calls is also the position in the data. Calls past the
      // end are counted too, so an extra read shows up.
      const std::size_t at = calls++;
      if (at >= data.size()) return 0;
      *into = data[at];
      return 1;
    }
    void close() override {}
  };
  struct EndCase {
    std::string data;
    std::size_t calls;
  };
  // The counts include the read that reports the end: "A\r" takes 3, as the reader must look for a
  // line feed behind the carriage return. With Ctrl-Z the count stops at that byte, which is the
  // fourth in the first case.
  for (const auto& c : {EndCase{"A\r\n\x1a" "B\r\n", 4}, EndCase{"A\x1a" "B", 2}, EndCase{"A", 2},
                        EndCase{"A\r", 3}, EndCase{"A\r\n", 4}}) {
    SCOPED_TRACE(c.data);
    CountingReader bytes(c.data);
    DocumentReader reader(bytes);
    std::string spill;
    ASSERT_FALSE(reader.at_end());
    EXPECT_EQ(reader.next_line(spill), "A");
    EXPECT_TRUE(reader.at_end());
    // Asking again after the end gives an empty line and must not read; the count is compared last
    // so that it covers this call as well.
    EXPECT_EQ(reader.next_line(spill), "");
    EXPECT_TRUE(reader.at_end());
    EXPECT_EQ(bytes.calls, c.calls);
  }
}

}  // namespace
}  // namespace zor
