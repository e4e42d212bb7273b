// The least work the background documents of a run ask for: every line of
// the files named (printable characters ended by a carriage return and a
// line feed, as the benchmark's documents are), read in blocks of 64 KiB,
// written to standard output with seven blanks before it and a carriage
// return and line feed after it, in blocks of 64 KiB. No pages, no footers,
// no keyboard, no report. Its time next to cat's shows how much of zorrep's
// time the documents' own bytes cost (bench/whole-run.sh).
//
//   document_copy FILE...

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "print/control_bytes.h"

namespace {

constexpr std::size_t kBlock = 65536;
char output[kBlock];
std::size_t output_length = 0;

bool flush_output() {
  std::size_t done = 0;
  while (done < output_length) {
    const ssize_t w = ::write(STDOUT_FILENO, output + done, output_length - done);
    if (w <= 0) return false;
    done += static_cast<std::size_t>(w);
  }
  output_length = 0;
  return true;
}

bool put(const char* bytes, std::size_t n) {
  if (output_length + n > kBlock && !flush_output()) return false;
  std::memcpy(output + output_length, bytes, n);
  output_length += n;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  static char input[kBlock];
  for (int a = 1; a < argc; ++a) {
    const int fd = ::open(argv[a], O_RDONLY);
    if (fd < 0) {
      std::perror(argv[a]);
      return 1;
    }
    std::size_t kept = 0;  // the start of a line left from the last block
    for (;;) {
      const ssize_t got = ::read(fd, input + kept, kBlock - kept);
      if (got <= 0) break;
      const char* at = input;
      const char* const end = input + kept + static_cast<std::size_t>(got);
      for (;;) {
        const char* stop = zor::first_control_byte(at, end);
        if (end - stop < 2) break;  // the line end and the byte after it are not both here
        if (!put("       ", 7) || !put(at, static_cast<std::size_t>(stop - at)) || !put("\r\n", 2)) return 1;
        at = stop + (stop[1] == '\n' ? 2 : 1);
      }
      kept = static_cast<std::size_t>(end - at);
      std::memmove(input, at, kept);
    }
    ::close(fd);
  }
  return flush_output() ? 0 : 1;
}
