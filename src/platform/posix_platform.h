#pragma once

// The platform services on a POSIX machine: record files in the working
// directory, the printer as a file, pipe or standard output, the screen on
// standard error, the keyboard on standard input, the local date, and the
// start of the main program by exec.

#include <termios.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_identity.h"
#include "platform/platform.h"
#include "platform/posix_signals.h"

namespace zor {

// Files in the working directory. A missing record file is created with
// O_CREAT | O_EXCL | O_NOFOLLOW, so that a symbolic link whose target is
// missing is never followed to create a file elsewhere: it is an error
// naming it. Every failure names the file and what was being done
// ("zor.mst: cannot create: Permission denied").
class PosixFileSystem : public FileSystem {
 public:
  std::unique_ptr<RecordFile> open_records(const std::string& name, int record_length) override;
  std::unique_ptr<ByteReader> open_input(const std::string& name) override;
  void remove(const std::string& name) override;
};

// The printer's byte stream, to a path or to standard output ("-"). The
// device is opened at the first byte (a file is started afresh) and stays
// open until close(), which the run calls once, after its closing string:
// the printer is one device for the whole run. Bytes are held in a buffer
// and delivered at every page end (page_end(), which the printer channel
// calls after the bytes that held a form feed), when the buffer is full, at
// flush() and close(), and when a signal ends the run.
//
// With a page interval above zero, a page that ends less than that interval
// after the last delivery stays in the buffer until the first page end past
// the interval, a full buffer, flush() or close(): a run that prints pages
// faster than anyone can watch them delivers them in a few large writes
// instead of one write a page, while pages printed slowly still go out one
// by one.
class PosixPrinterSink : public PrinterSink {
 public:
  static constexpr const char* kStandardOutput = "-";
  static constexpr std::size_t kBufferSize = 65536;
  // The page interval of the run's printer.
  static constexpr std::chrono::nanoseconds kPageInterval = std::chrono::milliseconds(1);
  // When a signal ends the run, the held bytes are delivered as long as the
  // device takes some within this time.
  static constexpr int kEndingPatienceMilliseconds = 2000;

  // `standard_output_absent`: descriptor 1 was closed when the program
  // started (and now holds /dev/null), so a printer on standard output is
  // unavailable.
  explicit PosixPrinterSink(std::string path,
                            std::chrono::nanoseconds page_interval = std::chrono::nanoseconds::zero(),
                            bool standard_output_absent = false);
  ~PosixPrinterSink() override;
  PosixPrinterSink(const PosixPrinterSink&) = delete;
  PosixPrinterSink& operator=(const PosixPrinterSink&) = delete;

  void refuse_inputs(const std::vector<std::string>& names) override;
  void write(std::string_view bytes) override;
  void flush() override;
  void page_end() override;
  void close() override;

  // Delivers the buffer with nothing but poll(2) and write(2) and ignores
  // failures: for the signal handler. Gives up when the device has taken
  // nothing for kEndingPatienceMilliseconds (a pipe whose reader has stopped
  // reading), so that the signal still ends the run.
  void deliver_in_signal_handler() noexcept;

  // The device's name in messages: the path, or "standard output".
  std::string device_name() const;

 private:
  void open_device();
  void write_slowly(std::string_view bytes);
  void deliver();
  // Delivers unless the page interval since the last delivery still lasts.
  void deliver_page();
  [[noreturn]] void fail_write(int error);

  std::string path_;
  std::chrono::nanoseconds page_interval_;
  bool standard_output_absent_;
  std::chrono::nanoseconds next_page_delivery_{0};  // on the coarse monotonic clock
  int fd_ = -1;
  bool open_ = false;
  bool closed_ = false;  // for good: the run has ended
  std::string failure_;  // the message of a write that failed; nothing is written after it
  char buffer_[kBufferSize];
  std::size_t length_ = 0;     // bytes held
  std::size_t delivered_ = 0;  // of them, already written to the device
};

// Standard error as the text screen. On a terminal the PC's colours become
// ANSI colours (foreground 16 to 31: colour n - 16, blinking), clear and
// cursor position become their escape sequences; otherwise only the text
// lines are written. Colours are validated either way.
class StderrScreen : public Screen {
 public:
  explicit StderrScreen(bool terminal);
  ~StderrScreen() override;
  StderrScreen(const StderrScreen&) = delete;
  StderrScreen& operator=(const StderrScreen&) = delete;

  void set_colours(int foreground, int background, int border) override;
  void set_foreground(int foreground) override;
  void clear() override;
  void locate(int row, int column) override;
  void write_line(std::string_view text) override;

  // Back to the terminal's own colours (at every end of the run).
  void reset() noexcept;

  // The ANSI colour sequence of a PC foreground (0..31) and background (0..15).
  static std::string colour_sequence(int foreground, int background);

 private:
  void emit(std::string_view bytes);
  bool terminal_;
  bool coloured_ = false;
  int background_ = 0;
};

// Standard input as the keyboard, polled and never waited on. On a terminal
// the input is switched to non-canonical mode without echo for the run and
// restored on every way out; a lone escape byte is the escape key, an escape
// sequence arriving with its escape byte is one other key (a zero byte and
// the sequence's last byte). Otherwise each poll takes one byte if one can
// be read without waiting, a zero byte taking the next byte with it; at the
// end of the input no key is waiting, and no further system call is made.
//
// A terminal is read only after poll(2) says a byte is there, so that a
// terminal back in line mode (a shell that stopped the run put it so) never
// makes a poll wait for a line. When the run is not in the terminal's
// foreground process group (started in the background, or sent there), the
// keyboard counts as absent and the terminal's modes are left alone: a
// background process that read the terminal or changed its modes would be
// stopped. continued(), called on SIGCONT, looks again: in the foreground the
// keyboard's mode is applied again (after Ctrl-Z and fg), in the background
// the keyboard is absent.
//
// The report polls after every background document line, far more often
// than anyone types. With a quiet interval above zero, a poll that found
// nothing waiting on an open pipe or a terminal is not repeated by a system
// call until that interval has passed: the polls in between answer "no key"
// for the price of reading the coarse monotonic clock (no system call). A key
// that arrives meanwhile is not lost, only taken at the first poll after the
// interval; keys already waiting are taken one per poll without delay.
class StdinKeyboard : public Keyboard {
 public:
  // The quiet interval of the run's keyboard: far below what a person can
  // notice, far above the time between two document lines.
  static constexpr std::chrono::nanoseconds kQuietInterval = std::chrono::milliseconds(1);

  StdinKeyboard(int fd, bool terminal, std::chrono::nanoseconds quiet_interval = std::chrono::nanoseconds::zero());
  ~StdinKeyboard() override;
  StdinKeyboard(const StdinKeyboard&) = delete;
  StdinKeyboard& operator=(const StdinKeyboard&) = delete;

  std::string poll_key() override;
  // The terminal's modes as they were before the keyboard changed them
  // (when the run is in its foreground); no mode is applied after it.
  void restore() noexcept;
  // The run goes on after a stop: see above. Makes only calls that a signal
  // handler may make.
  void continued() noexcept;
  // True while the keyboard counts as absent because the run is in the
  // background of its terminal.
  bool in_background() const { return background_ != 0; }
  // System calls made by polls so far (reads and readiness checks).
  int system_calls() const { return system_calls_; }

 private:
  std::optional<unsigned char> byte_without_waiting();
  std::string terminal_key();
  // Switches the terminal to the keyboard's mode, first taking the modes to
  // restore when it has not taken them yet. Signal-safe.
  void apply_mode() noexcept;
  // True while the quiet interval after the last poll that found nothing
  // lasts.
  bool quiet() const;
  void found_nothing();

  int fd_;
  bool terminal_;
  std::chrono::nanoseconds quiet_interval_;
  std::chrono::nanoseconds quiet_until_{0};  // on the coarse monotonic clock
  // Shared with the SIGCONT handler.
  termios saved_{};
  termios raw_{};
  volatile std::sig_atomic_t saved_taken_ = 0;
  volatile std::sig_atomic_t mode_changed_ = 0;
  volatile std::sig_atomic_t background_ = 0;
  volatile std::sig_atomic_t finished_ = 0;
  bool end_of_input_ = false;
  int system_calls_ = 0;
  std::vector<unsigned char> chunk_;  // the bytes of the last terminal read
  std::size_t chunk_at_ = 0;
};

// True when fd is a terminal whose foreground process group is not this
// process's (a background job); false for anything else, a terminal that is
// not the controlling one included.
bool in_terminal_background(int fd) noexcept;

// The local date, or the date given on the command line.
class SystemClock : public Clock {
 public:
  explicit SystemClock(std::optional<CalendarDate> fixed = std::nullopt) : fixed_(fixed) {}
  CalendarDate today() override;

 private:
  std::optional<CalendarDate> fixed_;
};

// How the finish step hands control back.
struct MainProgram {
  enum class Kind { kDefault, kNamed, kNone };
  Kind kind = Kind::kDefault;
  std::string path = "ZOR.EXE";
};

// Starts the main program by exec, after the printer has been flushed and
// the terminal and the signals restored. The default ZOR.EXE that is not
// there returns after saying on the screen that no main program was started;
// a program that cannot be started throws RunError (`after_failed_exec` has
// then set the run's signals again).
class ExecProgramStarter : public ProgramStarter {
 public:
  ExecProgramStarter(MainProgram program, Screen& screen, std::function<void()> before_exec,
                     std::function<void()> after_failed_exec = {})
      : program_(std::move(program)),
        screen_(screen),
        before_exec_(std::move(before_exec)),
        after_failed_exec_(std::move(after_failed_exec)) {}
  void start_main_program() override;

 private:
  MainProgram program_;
  Screen& screen_;
  std::function<void()> before_exec_;
  std::function<void()> after_failed_exec_;
};

inline constexpr const char* kNoMainProgramMessage = "No main program was started: ZOR.EXE is not in the working directory";

// Everything of one run on this machine. Only one may exist at a time: it
// sets the run's signals (posix_signals.h) for its lifetime.
class PosixPlatform {
 public:
  struct Options {
    std::string printer_path = PosixPrinterSink::kStandardOutput;
    std::optional<CalendarDate> date;
    MainProgram main_program;
    // Descriptor 1 was closed at the start (and now holds /dev/null).
    bool standard_output_absent = false;
  };

  explicit PosixPlatform(const Options& options);
  ~PosixPlatform();
  PosixPlatform(const PosixPlatform&) = delete;
  PosixPlatform& operator=(const PosixPlatform&) = delete;

  Platform view() { return Platform{files_, printer_, keyboard_, screen_, clock_, starter_}; }
  // The way out after a run-time error: what the printer holds is delivered
  // (failures ignored), the terminal restored.
  void end_after_error() noexcept;

  // Restores the terminal and the screen's colours (also done before exec
  // and by the destructor).
  void restore_terminal() noexcept;

 private:
  PosixFileSystem files_;
  PosixPrinterSink printer_;
  StdinKeyboard keyboard_;
  StderrScreen screen_;
  SystemClock clock_;
  std::unique_ptr<RunSignals> signals_;
  ExecProgramStarter starter_;
};

}  // namespace zor
