#pragma once

// What both companion tools do with the files they are given: open an input
// that can be read as a stream of bytes, and write their standard output.

#include <cstddef>
#include <string>
#include <string_view>

namespace zor::tools {

// An input opened for reading: a regular file, or a pipe (or socket) where
// a stream is allowed. "-" is standard input, shown as "standard input".
class InputFile {
 public:
  // Throws FileError naming the input: a folder, a device, a terminal, a
  // file that is missing or cannot be read.
  explicit InputFile(const std::string& name);
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  const std::string& shown() const { return shown_; }
  // Up to `most` bytes into `into`; 0 at the end. Throws FileError.
  std::size_t read(char* into, std::size_t most);
  // All of it; longer than `limit` bytes throws FileError.
  std::string read_all(std::size_t limit);

 private:
  std::string shown_;
  int fd_ = -1;
  bool owned_ = false;
};

// The bytes of a regular file, opened without following a symbolic link
// (a file handed over to be kept, as an import keeps it, may be a link to
// any file the reader can read). Throws FileError naming the file: a link,
// a folder, a device or pipe, a file longer than `limit` bytes, or one that
// cannot be read.
std::string regular_file_bytes(const std::string& name, std::size_t limit);

// Writes the text to standard output; a failed write (a full disk, a
// closed pipe) throws FileError("standard output: cannot write: ...").
void write_standard_output(std::string_view text);

}  // namespace zor::tools
