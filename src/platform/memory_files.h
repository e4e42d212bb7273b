#pragma once

// The platform services in memory, for a run that has no disk, printer or
// terminal of its own (a report run inside another program): record and
// text files held as bytes by name, a printer sink that keeps what it is
// sent, and the quiet services (no key is ever waiting, no screen, a fixed
// date, no main program to start).

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace zor {

class MemoryFiles : public FileSystem {
 public:
  // The files by name: the bytes of each.
  std::map<std::string, std::string> files;

  // A missing record file is created empty, as on a disk.
  std::unique_ptr<RecordFile> open_records(const std::string& name, int record_length) override;
  // A missing file: RunError("File not found").
  std::unique_ptr<ByteReader> open_input(const std::string& name) override;
  void remove(const std::string& name) override;
};

// A printer sink that keeps every byte in `bytes`.
class StringPrinter : public PrinterSink {
 public:
  std::string bytes;

  void write(std::string_view data) override { bytes.append(data); }
  void flush() override {}
  void close() override {}
};

class NoKeyboard : public Keyboard {
 public:
  std::string poll_key() override { return {}; }
};

class NoScreen : public Screen {
 public:
  void set_colours(int foreground, int background, int border) override;
  void set_foreground(int foreground) override;
  void clear() override {}
  void locate(int, int) override {}
  void write_line(std::string_view) override {}
};

class FixedClock : public Clock {
 public:
  CalendarDate date;
  explicit FixedClock(CalendarDate d) : date(d) {}
  CalendarDate today() override { return date; }
};

class NoProgramStarter : public ProgramStarter {
 public:
  void start_main_program() override {}
};

// The colours a screen takes (foreground 0..31, background and border
// 0..15); any other value is RunError("Illegal function call").
void check_colours(int foreground, int background, int border);
void check_foreground(int foreground);

}  // namespace zor
