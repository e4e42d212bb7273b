/*
 * Opens the tools' inputs, refuses kinds that are not wanted, and reads them up to a limit; a
 * failure to open or read is thrown as an error that names the input. InputFile opens in its
 * constructor, so read and read_all work on a descriptor whose kind has been checked, and its
 * destructor closes only what it opened. regular_file_bytes opens, reads and closes in one call
 * and is stricter: it takes no link, pipe or socket.
 */
#include "common/tool_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/file_replacement.h"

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
    // owned_ stays false here, so the destructor leaves standard input open.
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
  // The name may lead to another file by now, so the opened descriptor is checked again. A
  // destructor does not run when its constructor throws, hence the close here.
  if (::fstat(fd_, &status) != 0 || !readable_kind(status.st_mode)) {
    ::close(fd_);
    fd_ = -1;
    throw file_error(shown_, "cannot read", kind_refusal(status.st_mode));
  }
}

std::string regular_file_bytes(const std::string& name, std::size_t limit) {
  int fd = -1;
  do {
    // O_NONBLOCK keeps the open from waiting for a writer when the name is a pipe; the check after
    // fstat then refuses it.
    fd = ::open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    throw errno == ELOOP ? file_error(name, "cannot read", "a symbolic link; only a regular file is read")
                         : file_error(name, "cannot read", errno);
  }
  struct stat status {};
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    ::close(fd);
    throw file_error(name, "cannot read", S_ISDIR(status.st_mode) ? "Is a directory" : "not a regular file");
  }
  std::string bytes;
  char buffer[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // close may change errno, so the read's error is kept first.
      const int error = errno;
      ::close(fd);
      throw file_error(name, "cannot read", error);
    }
    if (n == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
    // With a limit of 10, 10 bytes pass and 11 throw. Checked after each append, so at most one
    // buffer is held beyond the limit.
    if (bytes.size() > limit) {
      ::close(fd);
      throw file_error(name, "cannot read", "longer than " + std::to_string(limit) + " bytes");
    }
  }
  ::close(fd);
  return bytes;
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

// Starts where the stream stands: bytes already taken by read are not in the result.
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

}  // namespace zor::tools
