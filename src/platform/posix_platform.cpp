#include "platform/posix_platform.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>

#include "base/run_error.h"
#include "platform/screen_colours.h"

namespace zor {
namespace {

inline constexpr const char* kBadRecordNumber = "Bad record number";
inline constexpr const char* kPathNotFound = "Path not found";

// The run-time message of a failing file operation.
std::string file_error_message(int error) {
  switch (error) {
    case ENOENT:
      return messages::kFileNotFound;
    case ENOTDIR:
      return kPathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
      return messages::kPermissionDenied;
    case ENOSPC:
    case EDQUOT:
      return messages::kDiskFull;
    case EISDIR:
      return messages::kPathFileAccessError;
    default:
      return messages::kDeviceIoError;
  }
}

// A file error names the file and what was being done, then the condition:
// "zor.mst: cannot create: Permission denied".
[[noreturn]] void fail_file(const std::string& name, const char* doing, int error) {
  throw RunError(name + ": cannot " + doing + ": " + file_error_message(error));
}

// The coarse monotonic clock is read from the vDSO without a system call on
// every clock source; its tick (a few milliseconds) is fine for the
// keyboard's quiet interval and the printer's page interval.
std::chrono::nanoseconds coarse_now() {
#ifdef CLOCK_MONOTONIC_COARSE
  constexpr clockid_t kClock = CLOCK_MONOTONIC_COARSE;
#else
  constexpr clockid_t kClock = CLOCK_MONOTONIC;
#endif
  timespec now{};
  ::clock_gettime(kClock, &now);
  return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

// --- Record files -------------------------------------------------------------

class PosixRecordFile : public RecordFile {
 public:
  PosixRecordFile(std::string name, int fd, int record_length, bool created, bool writable)
      : name_(std::move(name)), fd_(fd), record_length_(record_length), created_(created), writable_(writable) {}
  ~PosixRecordFile() override { close(); }
  PosixRecordFile(const PosixRecordFile&) = delete;
  PosixRecordFile& operator=(const PosixRecordFile&) = delete;

  std::string read_record(std::int64_t n) override {
    const off_t start = offset_of(n, "read");
    std::string record(static_cast<std::size_t>(record_length_), '\0');
    std::size_t got = 0;
    while (got < record.size()) {
      const ssize_t r = ::pread(fd_, record.data() + got, record.size() - got, start + static_cast<off_t>(got));
      if (r < 0) {
        if (errno == EINTR) continue;
        fail_file(name_, "read", errno);
      }
      if (r == 0) break;  // past the end: the rest stays zero bytes
      got += static_cast<std::size_t>(r);
    }
    return record;
  }

  void write_record(std::int64_t n, std::string_view data) override {
    const off_t start = offset_of(n, "write");
    // A file opened read-only (its permissions allow no more) cannot be
    // written.
    if (!writable_) fail_file(name_, "write", EACCES);
    std::string record(data.substr(0, static_cast<std::size_t>(record_length_)));
    record.resize(static_cast<std::size_t>(record_length_), '\0');
    std::size_t put = 0;
    while (put < record.size()) {
      const ssize_t w = ::pwrite(fd_, record.data() + put, record.size() - put, start + static_cast<off_t>(put));
      if (w < 0) {
        if (errno == EINTR) continue;
        fail_file(name_, "write", errno);
      }
      put += static_cast<std::size_t>(w);
    }
  }

  std::int64_t length_in_bytes() override {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) fail_file(name_, "read", errno);
    return static_cast<std::int64_t>(st.st_size);
  }

  void close() override {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

  bool created() const override { return created_; }
  bool writable() const override { return writable_; }

 private:
  off_t offset_of(std::int64_t n, const char* doing) const {
    const std::string cannot = name_ + ": cannot " + doing + ": ";
    if (fd_ < 0) throw RunError(cannot + messages::kDeviceIoError);
    if (n < 1 || n > (std::int64_t{1} << 40)) throw RunError(cannot + kBadRecordNumber);
    return static_cast<off_t>((n - 1) * record_length_);
  }

  std::string name_;
  int fd_;
  int record_length_;
  bool created_;
  bool writable_;
};

class PosixByteReader : public ByteReader {
 public:
  PosixByteReader(std::string name, int fd) : name_(std::move(name)), fd_(fd) {}
  ~PosixByteReader() override { close(); }
  PosixByteReader(const PosixByteReader&) = delete;
  PosixByteReader& operator=(const PosixByteReader&) = delete;

  // Straight from the file into the caller's buffer.
  std::size_t read_bytes(char* into, std::size_t most) override {
    if (fd_ < 0) return 0;
    ssize_t r;
    do {
      r = ::read(fd_, into, most);
    } while (r < 0 && errno == EINTR);
    if (r < 0) fail_file(name_, "read", errno);
    return static_cast<std::size_t>(r);
  }

  void close() override {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  std::string name_;
  int fd_;
};

int open_retrying(const char* path, int flags, mode_t mode = 0) {
  int fd;
  do {
    fd = ::open(path, flags, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

void write_all_ignoring_errors(int fd, const char* data, std::size_t length) noexcept {
  while (length > 0) {
    const ssize_t w = ::write(fd, data, length);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return;
    data += w;
    length -= static_cast<std::size_t>(w);
  }
}

// True when the name is a symbolic link whose target is missing.
bool dangling_link(const std::string& name) {
  struct stat st {};
  if (::lstat(name.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return false;
  return ::stat(name.c_str(), &st) != 0 && errno == ENOENT;
}

void refuse_directory(const std::string& name, int fd) {
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    fail_file(name, "open", EISDIR);
  }
}

}  // namespace

std::unique_ptr<RecordFile> PosixFileSystem::open_records(const std::string& name, int record_length) {
  // An existing file is opened for reading and writing, as record files
  // are; one whose permissions allow only reading is still read (the report
  // never writes its input files). A missing one is created, never through a
  // symbolic link. A file that appears between the two is opened as it is.
  constexpr int kAttempts = 3;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    int fd = open_retrying(name.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY);
    bool writable = true;
    if (fd < 0 && (errno == EACCES || errno == EPERM || errno == EROFS || errno == ETXTBSY)) {
      fd = open_retrying(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
      writable = false;
      if (fd < 0 && errno != ENOENT) fail_file(name, "open", errno);
    }
    if (fd >= 0) {
      refuse_directory(name, fd);
      return std::make_unique<PosixRecordFile>(name, fd, record_length, false, writable);
    }
    if (errno != ENOENT) fail_file(name, "open", errno);
    fd = open_retrying(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd >= 0) return std::make_unique<PosixRecordFile>(name, fd, record_length, true, true);
    if (errno != EEXIST) fail_file(name, "create", errno);
    if (dangling_link(name)) {
      throw RunError(name + ": cannot create: it is a symbolic link to a missing file");
    }
    // Created by someone else meanwhile: opened as it is now.
  }
  fail_file(name, "open", EEXIST);
}

std::unique_ptr<ByteReader> PosixFileSystem::open_input(const std::string& name) {
  const int fd = open_retrying(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) fail_file(name, "open", errno);
  refuse_directory(name, fd);
  return std::make_unique<PosixByteReader>(name, fd);
}

void PosixFileSystem::remove(const std::string& name) {
  if (::unlink(name.c_str()) != 0) fail_file(name, "delete", errno);
}

// --- Printer ------------------------------------------------------------------

PosixPrinterSink::PosixPrinterSink(std::string path, std::chrono::nanoseconds page_interval,
                                   bool standard_output_absent)
    : path_(std::move(path)), page_interval_(page_interval), standard_output_absent_(standard_output_absent) {}

PosixPrinterSink::~PosixPrinterSink() {
  try {
    close();
  } catch (const RunError&) {
  }
  if (fd_ >= 0 && path_ != kStandardOutput) ::close(fd_);
}

std::string PosixPrinterSink::device_name() const {
  return path_ == kStandardOutput ? "standard output" : path_;
}

void PosixPrinterSink::refuse_inputs(const std::vector<std::string>& names) {
  std::optional<FileIdentity> device;
  if (open_) {
    device = identity_of_descriptor(fd_);
  } else if (path_ == kStandardOutput) {
    if (!standard_output_absent_) device = identity_of_descriptor(STDOUT_FILENO);
  } else {
    device = identity_of_path(path_);
  }
  if (!device) return;
  for (const std::string& name : names) {
    const std::optional<FileIdentity> input = identity_of_path(name);
    if (input && *input == *device) {
      throw RunRefused(device_name() + ": refused as the printer: it is the input file " + name);
    }
  }
}

void PosixPrinterSink::open_device() {
  const std::string unavailable = device_name() + ": cannot open for printing: " + messages::kDeviceUnavailable;
  if (closed_) throw RunError(unavailable);
  if (path_ == kStandardOutput) {
    if (standard_output_absent_ || ::fcntl(STDOUT_FILENO, F_GETFL) == -1) throw RunError(unavailable);
    fd_ = STDOUT_FILENO;
  } else {
    // Opening a named pipe waits for its reader; an ending signal ends the
    // wait.
    for (;;) {
      fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666);
      if (fd_ >= 0 || errno != EINTR) break;
      end_if_signalled();
    }
    if (fd_ < 0) throw RunError(unavailable);
  }
  open_ = true;
}

// The bytes are only held here: a page is delivered at its page_end() (the
// printer channel calls it after the bytes that held the form feed), a full
// buffer at once.
//
// The usual piece, a statement's bytes or a document line, fits in the open
// buffer and is only copied, in this short function of its own; the rest
// is write_slowly(). The largest run printed once (bench/largest-run-files
// with one copy: 200,000 document lines) takes 72.5 million instructions so,
// 74.3 million with this test inside one function and 76.8 million without
// it (cachegrind): as little as when the channel wrote its lines straight
// into this buffer (72.7 million), without a second way to hand over bytes.
void PosixPrinterSink::write(std::string_view bytes) {
  if (open_ && bytes.size() < kBufferSize - length_) {
    PrinterSection section;
    if (failure_.empty()) {
      std::memcpy(buffer_ + length_, bytes.data(), bytes.size());
      length_ += bytes.size();
      return;
    }
  }
  write_slowly(bytes);
}

void PosixPrinterSink::write_slowly(std::string_view bytes) {
  PrinterSection section;
  if (!failure_.empty()) throw RunError(failure_);
  if (!open_) open_device();
  while (!bytes.empty()) {
    const std::size_t take = std::min(kBufferSize - length_, bytes.size());
    std::memcpy(buffer_ + length_, bytes.data(), take);
    length_ += take;
    bytes.remove_prefix(take);
    if (length_ == kBufferSize) deliver();
  }
}

void PosixPrinterSink::deliver_page() {
  if (page_interval_.count() > 0 && coarse_now() < next_page_delivery_) return;
  deliver();
}

void PosixPrinterSink::page_end() {
  PrinterSection section;
  if (open_) deliver_page();
}

void PosixPrinterSink::fail_write(int error) {
  const char* condition =
      error == ENOSPC || error == EDQUOT ? messages::kDiskFull : messages::kDeviceIoError;  // EPIPE included
  failure_ = device_name() + ": cannot print: " + condition;
  throw RunError(failure_);
}

void PosixPrinterSink::deliver() {
  // Nothing is retried: after a failed write the held bytes stay undelivered.
  if (!failure_.empty()) return;
  while (delivered_ < length_) {
    const std::size_t asked = length_ - delivered_;
    const ssize_t w = ::write(fd_, buffer_ + delivered_, asked);
    if (w > 0) {
      delivered_ += static_cast<std::size_t>(w);
      // A write that an ending signal cut short: the run ends now, instead
      // of starting another write that may wait as long as the last.
      if (static_cast<std::size_t>(w) < asked) end_if_signalled();
      continue;
    }
    if (w < 0 && errno == EINTR) {
      end_if_signalled();
      continue;
    }
    if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd p{fd_, POLLOUT, 0};
      ::poll(&p, 1, -1);
      end_if_signalled();
      continue;
    }
    fail_write(w < 0 ? errno : EIO);
  }
  length_ = 0;
  delivered_ = 0;
  if (page_interval_.count() > 0) next_page_delivery_ = coarse_now() + page_interval_;
}

void PosixPrinterSink::flush() {
  PrinterSection section;
  if (open_) deliver();
}

void PosixPrinterSink::close() {
  PrinterSection section;
  if (!open_) return;
  deliver();
  if (path_ != kStandardOutput) ::close(fd_);
  fd_ = -1;
  open_ = false;
  closed_ = true;
}

void PosixPrinterSink::deliver_in_signal_handler() noexcept {
  if (!open_ || fd_ < 0 || !failure_.empty()) return;
  // At most what a pipe takes at once without waiting, after poll(2) has
  // said that there is room.
  constexpr std::size_t kPiece = 4096;
  while (delivered_ < length_) {
    pollfd p{fd_, POLLOUT, 0};
    const int ready = ::poll(&p, 1, kEndingPatienceMilliseconds);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0 || !(p.revents & POLLOUT)) return;  // nothing taken for that long, or a failure
    const ssize_t w = ::write(fd_, buffer_ + delivered_, std::min(kPiece, length_ - delivered_));
    if (w < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (w <= 0) return;
    delivered_ += static_cast<std::size_t>(w);
  }
}

// --- Screen -------------------------------------------------------------------

namespace {
// The PC's colour numbers 0..7 (black, blue, green, cyan, red, magenta,
// brown, white) as ANSI colour numbers; 8..15 are their bright forms.
constexpr int kAnsiOfPcColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

void check_colours(int foreground, int background, int border) {
  if (!screen_colours_fit(foreground, background, border)) throw RunError(messages::kIllegalFunctionCall);
}
}  // namespace

StderrScreen::StderrScreen(bool terminal) : terminal_(terminal) {}

StderrScreen::~StderrScreen() { reset(); }

std::string StderrScreen::colour_sequence(int foreground, int background) {
  const int colour = foreground & 15;
  const bool blink = foreground >= 16;
  const int fg = (colour < 8 ? 30 : 90) + kAnsiOfPcColour[colour & 7];
  const int bg = (background < 8 ? 40 : 100) + kAnsiOfPcColour[background & 7];
  return "\x1b[0;" + std::string(blink ? "5;" : "") + std::to_string(fg) + ";" + std::to_string(bg) + "m";
}

void StderrScreen::emit(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t w = ::write(STDERR_FILENO, bytes.data(), bytes.size());
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) throw RunError(messages::kDeviceIoError);
    bytes.remove_prefix(static_cast<std::size_t>(w));
  }
}

void StderrScreen::set_colours(int foreground, int background, int border) {
  // The border has no terminal equivalent; it is only validated.
  check_colours(foreground, background, border);
  background_ = background;
  if (!terminal_) return;
  coloured_ = true;
  emit(colour_sequence(foreground, background));
}

void StderrScreen::set_foreground(int foreground) {
  check_colours(foreground, background_, 0);
  if (!terminal_) return;
  coloured_ = true;
  emit(colour_sequence(foreground, background_));
}

void StderrScreen::clear() {
  if (terminal_) emit("\x1b[2J\x1b[H");
}

void StderrScreen::locate(int row, int column) {
  if (terminal_) emit("\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H");
}

void StderrScreen::write_line(std::string_view text) {
  std::string line(text);
  line += '\n';
  emit(line);
}

void StderrScreen::reset() noexcept {
  if (!coloured_) return;
  coloured_ = false;
  static constexpr char kReset[] = "\x1b[0m";
  write_all_ignoring_errors(STDERR_FILENO, kReset, sizeof kReset - 1);
}


// --- Keyboard -----------------------------------------------------------------

bool in_terminal_background(int fd) noexcept {
  const pid_t foreground = ::tcgetpgrp(fd);
  return foreground >= 0 && foreground != ::getpgrp();
}

StdinKeyboard::StdinKeyboard(int fd, bool terminal, std::chrono::nanoseconds quiet_interval)
    : fd_(fd), terminal_(terminal), quiet_interval_(quiet_interval) {
  if (!terminal_) return;
  termios now{};
  if (::tcgetattr(fd_, &now) != 0) {
    terminal_ = false;
    return;
  }
  if (in_terminal_background(fd_)) {
    background_ = 1;
    return;
  }
  apply_mode();
  if (!mode_changed_) terminal_ = false;
}

StdinKeyboard::~StdinKeyboard() { restore(); }

void StdinKeyboard::apply_mode() noexcept {
  if (!saved_taken_) {
    if (::tcgetattr(fd_, &saved_) != 0) return;
    raw_ = saved_;
    raw_.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    raw_.c_cc[VMIN] = 0;  // a read returns at once, with or without a byte
    raw_.c_cc[VTIME] = 0;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    saved_taken_ = 1;
  }
  if (::tcsetattr(fd_, TCSANOW, &raw_) == 0) mode_changed_ = 1;
}

void StdinKeyboard::continued() noexcept {
  if (!terminal_ || finished_) return;
  if (in_terminal_background(fd_)) {
    background_ = 1;
    return;
  }
  background_ = 0;
  apply_mode();
}

void StdinKeyboard::restore() noexcept {
  finished_ = 1;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  if (!mode_changed_) return;
  mode_changed_ = 0;
  // From the background the terminal belongs to the job in front (a shell
  // that stopped this run put its own modes back): left alone.
  if (in_terminal_background(fd_)) return;
  ::tcsetattr(fd_, TCSANOW, &saved_);
}

bool StdinKeyboard::quiet() const {
  return quiet_interval_.count() > 0 && coarse_now() < quiet_until_;
}

void StdinKeyboard::found_nothing() {
  if (quiet_interval_.count() > 0) quiet_until_ = coarse_now() + quiet_interval_;
}

std::string StdinKeyboard::poll_key() {
  if (terminal_) return terminal_key();
  const auto first = byte_without_waiting();
  if (!first) return {};
  std::string key(1, static_cast<char>(*first));
  // A zero byte and the next byte are one key (a function or cursor key).
  if (*first == 0) {
    if (const auto second = byte_without_waiting()) key += static_cast<char>(*second);
  }
  return key;
}

std::optional<unsigned char> StdinKeyboard::byte_without_waiting() {
  if (end_of_input_ || quiet()) return std::nullopt;
  pollfd p{fd_, POLLIN, 0};
  ++system_calls_;
  const int ready = ::poll(&p, 1, 0);
  if (ready < 0) {
    if (errno != EINTR && errno != EAGAIN) end_of_input_ = true;
    return std::nullopt;
  }
  if (ready == 0) {
    found_nothing();
    return std::nullopt;
  }
  if (p.revents & POLLNVAL) {  // no standard input at all
    end_of_input_ = true;
    return std::nullopt;
  }
  unsigned char byte = 0;
  ++system_calls_;
  const ssize_t r = ::read(fd_, &byte, 1);
  if (r == 1) return byte;
  if (r == 0 || (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)) end_of_input_ = true;
  return std::nullopt;
}

std::string StdinKeyboard::terminal_key() {
  if (background_) return {};
  if (chunk_at_ >= chunk_.size()) {
    if (quiet()) return {};
    // Only a byte that is there is read: in line mode a read would wait for
    // a whole line.
    pollfd p{fd_, POLLIN, 0};
    ++system_calls_;
    if (::poll(&p, 1, 0) <= 0 || !(p.revents & POLLIN)) {
      found_nothing();
      return {};
    }
    // A read from the background would stop the run.
    ++system_calls_;
    if (in_terminal_background(fd_)) {
      background_ = 1;
      return {};
    }
    unsigned char bytes[64];
    ++system_calls_;
    const ssize_t r = ::read(fd_, bytes, sizeof bytes);
    if (r <= 0) {
      found_nothing();
      return {};
    }
    chunk_.assign(bytes, bytes + r);
    chunk_at_ = 0;
  }
  const unsigned char first = chunk_[chunk_at_++];
  const bool more = chunk_at_ < chunk_.size();
  if (first == 0 && more) return std::string{'\0', static_cast<char>(chunk_[chunk_at_++])};
  if (first != static_cast<unsigned char>(kEscapeKey)) return std::string(1, static_cast<char>(first));
  if (!more) return std::string(1, kEscapeKey);  // a lone escape byte
  // The escape byte arrived with more bytes: the sequence of a function or
  // cursor key (ESC [ ... final byte, ESC O x, or ESC and one byte).
  const unsigned char second = chunk_[chunk_at_++];
  unsigned char last = second;
  if (second == '[') {
    while (chunk_at_ < chunk_.size()) {
      last = chunk_[chunk_at_++];
      if (last >= 0x40 && last <= 0x7e) break;
    }
  } else if (second == 'O' && chunk_at_ < chunk_.size()) {
    last = chunk_[chunk_at_++];
  }
  return std::string{'\0', static_cast<char>(last)};
}

// --- Date ---------------------------------------------------------------------

CalendarDate SystemClock::today() {
  if (fixed_) return *fixed_;
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return CalendarDate{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

// --- Program start ------------------------------------------------------------

void ExecProgramStarter::start_main_program() {
  std::string path;
  switch (program_.kind) {
    case MainProgram::Kind::kNone:
      return;
    case MainProgram::Kind::kDefault:
      if (::access(program_.path.c_str(), F_OK) != 0 && errno == ENOENT) {
        screen_.write_line(kNoMainProgramMessage);
        return;
      }
      path = "./" + program_.path;
      break;
    case MainProgram::Kind::kNamed:
      path = program_.path;
      break;
  }
  if (before_exec_) before_exec_();
  char* const argv[] = {path.data(), nullptr};
  if (path.find('/') != std::string::npos) {
    ::execv(path.c_str(), argv);
  } else {
    ::execvp(path.c_str(), argv);
  }
  const int error = errno;
  if (after_failed_exec_) after_failed_exec_();
  throw RunError(path + ": cannot start the main program: " + std::strerror(error));
}

// --- The whole platform -------------------------------------------------------

PosixPlatform::PosixPlatform(const Options& options)
    : printer_(options.printer_path, PosixPrinterSink::kPageInterval, options.standard_output_absent),
      keyboard_(STDIN_FILENO, ::isatty(STDIN_FILENO) == 1, StdinKeyboard::kQuietInterval),
      // A run in the background of its terminal writes plain lines only:
      // colours and a cleared screen are for the job in front.
      screen_(::isatty(STDERR_FILENO) == 1 && !in_terminal_background(STDERR_FILENO)),
      clock_(options.date),
      signals_(std::make_unique<RunSignals>(printer_, keyboard_, screen_)),
      starter_(
          options.main_program, screen_,
          [this] {
            printer_.flush();
            restore_terminal();
            signals_->restore_start();
          },
          [this] { signals_->install(); }) {}

PosixPlatform::~PosixPlatform() {
  restore_terminal();
  try {
    printer_.close();
  } catch (const RunError&) {
  }
  signals_.reset();
}

void PosixPlatform::restore_terminal() noexcept {
  keyboard_.restore();
  screen_.reset();
}

void PosixPlatform::end_after_error() noexcept {
  try {
    printer_.flush();
  } catch (const RunError&) {
  }
  restore_terminal();
}

}  // namespace zor
