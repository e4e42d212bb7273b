#pragma once

// The in-memory platform of the tests: the plain in-memory services of
// platform/memory_files.h with faults that a test arranges (a file whose
// open, write or delete fails, a name that is a directory, a printer that
// fails at byte k) and records of what the run did (the names opened and
// deleted, the printer's opens and flushes, the keyboard's polls, the
// screen's calls, the starts of the main program), and a scripted keyboard.

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "input/plan.h"
#include "platform/memory_files.h"
#include "platform/platform.h"

namespace zor {

class MemoryFileSystem : public MemoryFiles {
 public:
  // Names whose open (when missing), write or delete fails with the given
  // message; a record file of such a name counts as not writable.
  std::map<std::string, std::string> failing;
  // Names that exist as directories.
  std::set<std::string> directories;
  // Every name opened or deleted, in order, for tests of what was touched.
  std::vector<std::string> opened, removed;

  std::unique_ptr<RecordFile> open_records(const std::string& name, int record_length) override;
  std::unique_ptr<ByteReader> open_input(const std::string& name) override;
  void remove(const std::string& name) override;
};

// A reader whose reading fails ("Device I/O error") once `fail_after` bytes
// have been read from the file it stands for: it hands out no byte beyond
// them, and the next read fails, even at the file's end.
class FailingByteReader : public ByteReader {
 public:
  FailingByteReader(std::unique_ptr<ByteReader> reader, std::size_t fail_after)
      : reader_(std::move(reader)), fail_after_(fail_after) {}
  std::size_t read_bytes(char* into, std::size_t most) override;
  void close() override { reader_->close(); }

 private:
  std::unique_ptr<ByteReader> reader_;
  std::size_t fail_after_;
  std::size_t read_ = 0;
};

class MemoryPrinter : public StringPrinter {
 public:
  int flushes = 0;
  int opens = 0;
  bool open = false;
  // When set: bytes beyond this count are refused with fail_message.
  std::optional<std::int64_t> fail_at_byte;
  std::string fail_message = "Device I/O error";

  void write(std::string_view data) override;
  void flush() override { ++flushes; }
  void close() override { open = false; }
};

class ScriptedKeyboard : public Keyboard {
 public:
  std::deque<std::string> keys;
  int polls = 0;

  ScriptedKeyboard() = default;
  explicit ScriptedKeyboard(std::deque<std::string> k) : keys(std::move(k)) {}
  std::string poll_key() override;
};

class MemoryScreen : public Screen {
 public:
  // One entry per call, e.g. "colours 7 1 0", "clear", "locate 8 22",
  // "line Processing Education Funding Analysis".
  std::vector<std::string> calls;

  void set_colours(int foreground, int background, int border) override;
  void set_foreground(int foreground) override;
  void clear() override { calls.push_back("clear"); }
  void locate(int row, int column) override;
  void write_line(std::string_view text) override;
};

class RecordingProgramStarter : public ProgramStarter {
 public:
  int starts = 0;
  void start_main_program() override { ++starts; }
};

// All the in-memory services together, with a Platform view of them.
struct MemoryPlatform {
  MemoryFileSystem files;
  MemoryPrinter printer;
  ScriptedKeyboard keyboard;
  MemoryScreen screen;
  FixedClock clock{CalendarDate{2026, 3, 5}};
  RecordingProgramStarter program_starter;

  Platform view() { return Platform{files, printer, keyboard, screen, clock, program_starter}; }
};

}  // namespace zor

namespace zortest {

// The plan encoded by the one encoder into the platform's three files.
void put_plan(zor::MemoryFiles& files, const zor::Plan& plan);

}  // namespace zortest
