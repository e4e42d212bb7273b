#pragma once

// The operating-system services the report program needs, each behind a
// small interface. posix_platform.h implements them for a Linux machine,
// memory_files.h in memory.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "base/calendar_date.h"

namespace zor {

// A fixed-length record file in the working directory.
class RecordFile {
 public:
  virtual ~RecordFile() = default;
  // Record n (from 1) of the file's record length; bytes past the end of the
  // file read as zero bytes, so the result always has the record length.
  virtual std::string read_record(std::int64_t n) = 0;
  // Writes record n (from 1); the text is padded with zero bytes or cut to
  // the record length.
  virtual void write_record(std::int64_t n, std::string_view data) = 0;
  virtual std::int64_t length_in_bytes() = 0;
  virtual void close() = 0;
  // True when the open created the file (it was missing).
  virtual bool created() const { return false; }
  // False when the file could be opened for reading only: a write then
  // fails ("Permission denied") without writing anything.
  virtual bool writable() const { return true; }
};

// Sequential reading of a file's bytes, a block at a time.
class ByteReader {
 public:
  virtual ~ByteReader() = default;
  // Copies the next bytes of the file to `into`: as many as are at hand, at
  // least one and at most `most` (above 0). Returns their count, 0 only at
  // the physical end of the file.
  virtual std::size_t read_bytes(char* into, std::size_t most) = 0;
  virtual void close() = 0;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // Opens a record file; a missing file is created empty (a symbolic link is
  // never followed to create one).
  virtual std::unique_ptr<RecordFile> open_records(const std::string& name, int record_length) = 0;
  // Opens an existing file for sequential input.
  virtual std::unique_ptr<ByteReader> open_input(const std::string& name) = 0;
  virtual void remove(const std::string& name) = 0;
};

// The run refused before anything was printed, because of how it was
// started (the printer is one of the run's own input files): exit status 2,
// as for a usage error.
class RunRefused : public std::runtime_error {
 public:
  explicit RunRefused(const std::string& message) : std::runtime_error(message) {}
};

// Where the printer's bytes go (a file, a pipe, standard output, memory).
// The sink opens its device at the first byte and keeps it open to the end
// of the run; it reports failures by throwing RunError with the message of
// the condition.
class PrinterSink {
 public:
  virtual ~PrinterSink() = default;
  // Before the first byte, with the names of files the run reads (in the
  // working directory, existing or not): throws RunRefused naming the file
  // when the device is one of them (the same file through any link, or the
  // same name that a missing one would be created under), so that the run
  // never prints into its own input. A sink that is no file does nothing.
  virtual void refuse_inputs(const std::vector<std::string>& names) { static_cast<void>(names); }
  // The next bytes for the device.
  virtual void write(std::string_view bytes) = 0;
  // Delivers everything written so far (called at every end of the run).
  virtual void flush() = 0;
  // The end of a page: the printer channel calls it after the bytes that
  // held a form feed. This one delivers at once, as flush() does; a sink may
  // instead hold a page for a moment to deliver several pages at once, as
  // long as flush() and close() still deliver everything.
  virtual void page_end() { flush(); }
  // Delivers everything and closes the device. The run closes its printer
  // once, after the closing string.
  virtual void close() = 0;
};

// The keyboard, polled and never waited on.
class Keyboard {
 public:
  virtual ~Keyboard() = default;
  // One key if one is waiting: a text of one character, or of two (a zero
  // byte and a scan code) for a function or cursor key; empty when none.
  virtual std::string poll_key() = 0;
};

inline constexpr char kEscapeKey = 27;

// The text screen.
class Screen {
 public:
  virtual ~Screen() = default;
  // Foreground 0..31 (16..31 blink), background and border 0..15; a value
  // out of range throws RunError("Illegal function call").
  virtual void set_colours(int foreground, int background, int border) = 0;
  virtual void set_foreground(int foreground) = 0;
  virtual void clear() = 0;
  // Row and column count from 1.
  virtual void locate(int row, int column) = 0;
  // Writes the text followed by a line end.
  virtual void write_line(std::string_view text) = 0;
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual CalendarDate today() = 0;
};

// Starts the main program in place of the report program. Returns only when
// there is no main program to start.
class ProgramStarter {
 public:
  virtual ~ProgramStarter() = default;
  virtual void start_main_program() = 0;
};

// The services of one run, as the driver hands them to the subsystems.
struct Platform {
  FileSystem& files;
  PrinterSink& printer;
  Keyboard& keyboard;
  Screen& screen;
  Clock& clock;
  ProgramStarter& program_starter;
};

}  // namespace zor
