#include "common/tool_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/file_replacement.h"
#include "textcodes/cp437.h"

namespace zor::tools {

namespace {

// A stream of bytes the tools can read: a regular file, a pipe or a socket.
bool readable_kind(mode_t mode) { return S_ISREG(mode) || S_ISFIFO(mode) || S_ISSOCK(mode); }

const char* kind_refusal(mode_t mode) { return S_ISDIR(mode) ? "Is a directory" : "not a regular file or a pipe"; }

}  // namespace

InputFile::InputFile(const std::string& name) {
  struct stat status {};
  if (name == "-") {
    shown_ = "standard input";
    fd_ = STDIN_FILENO;
    if (::fstat(fd_, &status) != 0) throw file_error(shown_, "cannot read", errno);
    if (!readable_kind(status.st_mode)) throw file_error(shown_, "cannot read", kind_refusal(status.st_mode));
    return;
  }
  shown_ = name;
  // Looked at before it is opened, so that a device or terminal is never
  // opened at all.
  if (::stat(name.c_str(), &status) != 0) throw file_error(shown_, "cannot read", errno);
  if (!readable_kind(status.st_mode)) throw file_error(shown_, "cannot read", kind_refusal(status.st_mode));
  do {
    fd_ = ::open(name.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
  } while (fd_ < 0 && errno == EINTR);
  if (fd_ < 0) throw file_error(shown_, "cannot read", errno);
  owned_ = true;
  if (::fstat(fd_, &status) != 0 || !readable_kind(status.st_mode)) {
    ::close(fd_);
    fd_ = -1;
    throw file_error(shown_, "cannot read", kind_refusal(status.st_mode));
  }
}

InputFile::~InputFile() {
  if (owned_ && fd_ >= 0) ::close(fd_);
}

std::size_t InputFile::read(char* into, std::size_t most) {
  for (;;) {
    const ssize_t n = ::read(fd_, into, most);
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) throw file_error(shown_, "cannot read", errno);
  }
}

std::string InputFile::read_all(std::size_t limit) {
  std::string bytes;
  char buffer[1 << 16];
  while (const std::size_t n = read(buffer, sizeof buffer)) {
    bytes.append(buffer, n);
    if (bytes.size() > limit) {
      throw file_error(shown_, "cannot read", "longer than " + std::to_string(limit >> 20) + " MiB");
    }
  }
  return bytes;
}

void write_standard_output(std::string_view text) { write_all(STDOUT_FILENO, text, "standard output"); }

std::string printable(std::string_view text) {
  std::string out;
  auto escape = [&out](unsigned code) {
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "\\u%04X", code);
    out += buffer;
  };
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 32 || byte == 127) {
      escape(byte);
      ++i;
      continue;
    }
    if (byte < 128) {
      out += static_cast<char>(byte);
      ++i;
      continue;
    }
    // A whole UTF-8 character stays (a C1 control is escaped); a byte that
    // starts none is a code page 437 character.
    std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 0;
    if (length && i + length <= text.size()) {
      const auto decoded = decode_utf8(text.substr(i, length));
      if (decoded && decoded->size() == 1) {
        const char32_t c = (*decoded)[0];
        if (c >= 0x80 && c < 0xA0) {
          escape(static_cast<unsigned>(c));
        } else {
          out.append(text.substr(i, length));
        }
        i += length;
        continue;
      }
    }
    append_utf8(out, cp437_character(byte));
    ++i;
  }
  return out;
}

}  // namespace zor::tools
