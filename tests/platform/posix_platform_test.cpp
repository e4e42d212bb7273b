#include "platform/posix_platform.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "support/memory_platform.h"
#include "base/run_error.h"
#include "print/printer_channel.h"
#include "support/process.h"

namespace zor {
namespace {

using zortest::file_bytes;
using zortest::TempDir;
using zortest::put_file;

std::string run_error_of(const std::function<void()>& f) {
  try {
    f();
  } catch (const RunError& e) {
    return e.what();
  }
  return "(no error)";
}

// --- Keyboard on a pipe or a file ---------------------------------------------

struct Pipe {
  int read_end = -1, write_end = -1;
  Pipe() {
    int fds[2];
    EXPECT_EQ(::pipe(fds), 0);
    read_end = fds[0];
    write_end = fds[1];
  }
  ~Pipe() {
    close_write();
    if (read_end >= 0) ::close(read_end);
  }
  void put(const std::string& bytes) { ASSERT_EQ(::write(write_end, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size())); }
  void close_write() {
    if (write_end >= 0) ::close(write_end);
    write_end = -1;
  }
};

TEST(PipeKeyboard, OneBytePerPollNeverWaiting) {
  Pipe pipe;
  StdinKeyboard keyboard(pipe.read_end, false);
  // Nothing written yet, the writer still there: no key, and no wait.
  EXPECT_EQ(keyboard.poll_key(), "");
  pipe.put("x\x1b");
  EXPECT_EQ(keyboard.poll_key(), "x");
  EXPECT_EQ(keyboard.poll_key(), "\x1b");
  EXPECT_EQ(keyboard.poll_key(), "");
  pipe.put(std::string("\0;", 2));  // a two-character key
  pipe.put(std::string("\0", 1));
  EXPECT_EQ(keyboard.poll_key(), std::string("\0;", 2));
  // A zero byte whose second byte has not arrived yet is taken alone.
  EXPECT_EQ(keyboard.poll_key(), std::string("\0", 1));
  pipe.put("q");
  EXPECT_EQ(keyboard.poll_key(), "q");
}

TEST(PipeKeyboard, EndOfInputMeansNoKeyAndNoMoreSystemCalls) {
  Pipe pipe;
  StdinKeyboard keyboard(pipe.read_end, false);
  pipe.put("a");
  pipe.close_write();
  EXPECT_EQ(keyboard.poll_key(), "a");
  EXPECT_EQ(keyboard.poll_key(), "");  // the end is seen here
  const int calls = keyboard.system_calls();
  for (int i = 0; i < 100; ++i) EXPECT_EQ(keyboard.poll_key(), "");
  EXPECT_EQ(keyboard.system_calls(), calls);
}

TEST(PipeKeyboard, AFileAndAMissingInput) {
  TempDir dir;
  put_file(dir.file("keys"), "x\x1b");
  const int fd = ::open(dir.file("keys").c_str(), O_RDONLY);
  StdinKeyboard keyboard(fd, false);
  EXPECT_EQ(keyboard.poll_key(), "x");
  EXPECT_EQ(keyboard.poll_key(), "\x1b");
  EXPECT_EQ(keyboard.poll_key(), "");
  ::close(fd);
  // No standard input at all (a closed descriptor): no key, ever.
  StdinKeyboard none(fd, false);
  EXPECT_EQ(none.poll_key(), "");
  EXPECT_EQ(none.poll_key(), "");
}

// The quiet interval after a poll that found nothing: no system call and no
// key until it has passed, then the key that arrived meanwhile.
TEST(PipeKeyboard, AQuietIntervalAfterAnEmptyPollCostsNoSystemCall) {
  Pipe pipe;
  {
    StdinKeyboard keyboard(pipe.read_end, false, std::chrono::hours(1));
    pipe.put("ab");
    // Keys already waiting are taken one per poll.
    EXPECT_EQ(keyboard.poll_key(), "a");
    EXPECT_EQ(keyboard.poll_key(), "b");
    EXPECT_EQ(keyboard.poll_key(), "");  // found nothing: the interval starts
    const int calls = keyboard.system_calls();
    pipe.put("c");
    for (int i = 0; i < 1000; ++i) EXPECT_EQ(keyboard.poll_key(), "");
    EXPECT_EQ(keyboard.system_calls(), calls);
  }
  // A short interval: the waiting key comes at a poll after it, and the
  // polls until then made only a few system calls.
  StdinKeyboard keyboard(pipe.read_end, false, std::chrono::milliseconds(1));
  EXPECT_EQ(keyboard.poll_key(), "c");
  EXPECT_EQ(keyboard.poll_key(), "");
  pipe.put("d");
  const auto start = std::chrono::steady_clock::now();
  std::string key;
  long polls = 0;
  while (key.empty() && std::chrono::steady_clock::now() - start < std::chrono::seconds(2)) {
    key = keyboard.poll_key();
    ++polls;
  }
  EXPECT_EQ(key, "d");
  EXPECT_GT(polls, 10);
  EXPECT_LE(keyboard.system_calls(), 8);
}

TEST(TerminalKeyboard, AQuietIntervalAfterAnEmptyRead) {
  for (const bool long_interval : {true, false}) {
    int master = -1, slave = -1;
    if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) GTEST_SKIP() << "no pseudo-terminal";
    {
      const std::chrono::nanoseconds interval =
          long_interval ? std::chrono::nanoseconds(std::chrono::hours(1)) : std::chrono::milliseconds(1);
      StdinKeyboard keyboard(slave, true, interval);
      EXPECT_EQ(keyboard.poll_key(), "");  // the interval starts
      const int calls = keyboard.system_calls();
      ASSERT_EQ(::write(master, "\x1b", 1), 1);
      pollfd p{slave, POLLIN, 0};
      ::poll(&p, 1, 2000);
      if (long_interval) {
        for (int i = 0; i < 1000; ++i) EXPECT_EQ(keyboard.poll_key(), "");
        EXPECT_EQ(keyboard.system_calls(), calls);
      } else {
        const auto start = std::chrono::steady_clock::now();
        std::string key;
        while (key.empty() && std::chrono::steady_clock::now() - start < std::chrono::seconds(2)) {
          key = keyboard.poll_key();
        }
        EXPECT_EQ(key, "\x1b");
        EXPECT_LE(keyboard.system_calls(), calls + 4);
      }
    }
    ::close(master);
    ::close(slave);
  }
}

// --- Keyboard on a terminal ---------------------------------------------------

TEST(TerminalKeyboard, EscapeAloneOrAsPartOfASequence) {
  int master = -1, slave = -1;
  if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) GTEST_SKIP() << "no pseudo-terminal";
  termios before{};
  ASSERT_EQ(::tcgetattr(slave, &before), 0);
  ASSERT_TRUE(before.c_lflag & ICANON);
  const auto wait_readable = [&] {
    pollfd p{slave, POLLIN, 0};
    ::poll(&p, 1, 2000);
  };
  const auto type = [&](const std::string& bytes) {
    ASSERT_EQ(::write(master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    wait_readable();
  };
  {
    StdinKeyboard keyboard(slave, true);
    termios during{};
    ASSERT_EQ(::tcgetattr(slave, &during), 0);
    EXPECT_FALSE(during.c_lflag & ICANON);
    EXPECT_FALSE(during.c_lflag & ECHO);
    EXPECT_EQ(keyboard.poll_key(), "");  // nothing typed: no wait
    type("a");
    EXPECT_EQ(keyboard.poll_key(), "a");
    type("\x1b");
    EXPECT_EQ(keyboard.poll_key(), "\x1b");
    type("\x1b[A");  // cursor up: one key, not the escape key
    EXPECT_EQ(keyboard.poll_key(), std::string("\0A", 2));
    EXPECT_EQ(keyboard.poll_key(), "");
    type("\x1b[15~");  // F5
    EXPECT_EQ(keyboard.poll_key(), std::string("\0~", 2));
    type("\x1bOP");  // F1
    EXPECT_EQ(keyboard.poll_key(), std::string("\0P", 2));
  }
  termios after{};
  ASSERT_EQ(::tcgetattr(slave, &after), 0);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  ::close(master);
  ::close(slave);
}

// A terminal back in line mode (a shell puts its own modes back when it
// stops a job): a poll reads only what poll(2) says is there, so it never
// waits for a line, and takes a finished line's bytes one key at a time.
// In a child process with an alarm, so that a poll that waits ends the check.
TEST(TerminalKeyboard, InLineModeAPollNeverWaitsForALine) {
  int master = -1, slave = -1;
  if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) GTEST_SKIP() << "no pseudo-terminal";
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::alarm(5);
    StdinKeyboard keyboard(slave, true);
    termios line{};
    ::tcgetattr(slave, &line);
    line.c_lflag |= ICANON | ECHO;
    ::tcsetattr(slave, TCSANOW, &line);
    for (int i = 0; i < 3; ++i) {
      if (keyboard.poll_key() != "") ::_exit(1);
    }
    if (::write(master, "ab\n", 3) != 3) ::_exit(2);
    pollfd p{slave, POLLIN, 0};
    if (::poll(&p, 1, 2000) != 1) ::_exit(3);
    if (keyboard.poll_key() != "a" || keyboard.poll_key() != "b") ::_exit(4);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status)) << "the poll waited until the alarm";
  if (WIFEXITED(status)) {
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
  ::close(master);
  ::close(slave);
}

// --- Printer --------------------------------------------------------------------

TEST(PrinterSink, OpensAtTheFirstByteAndDeliversAtEveryPageEnd) {
  TempDir dir;
  const std::string path = dir.file("printer.out");
  PosixPrinterSink sink(path);
  struct stat st {};
  EXPECT_NE(::stat(path.c_str(), &st), 0);  // not opened before the first byte
  sink.write("abc");
  EXPECT_EQ(file_bytes(path), "");  // held in the buffer
  sink.write("de\f");
  EXPECT_EQ(file_bytes(path), "");  // the bytes are not looked into
  sink.page_end();
  EXPECT_EQ(file_bytes(path), "abcde\f");
  sink.write("gh");
  sink.flush();
  EXPECT_EQ(file_bytes(path), "abcde\fgh");
  // A full buffer is delivered at once.
  sink.write(std::string(PosixPrinterSink::kBufferSize + 10, 'x'));
  EXPECT_GE(file_bytes(path).size(), PosixPrinterSink::kBufferSize);
  sink.close();
  const std::string all = file_bytes(path);
  EXPECT_EQ(all.size(), 8 + PosixPrinterSink::kBufferSize + 10);
  // The printer is one device for the run: closed at its end, it is never
  // opened again (a second open would start the file afresh or wait for a
  // pipe's reader that has gone).
  EXPECT_EQ(run_error_of([&] { sink.write("CLOSE"); }), path + ": cannot open for printing: Device unavailable");
  EXPECT_EQ(file_bytes(path), all);
}

// Pages that end within the page interval of the last delivery wait in the
// buffer; flush(), close() and a full buffer deliver them all the same.
TEST(PrinterSink, PagesWithinThePageIntervalAreDeliveredTogether) {
  TempDir dir;
  const std::string path = dir.file("printer.out");
  {
    PosixPrinterSink sink(path, std::chrono::hours(1));
    sink.write("page 1\f");
    sink.page_end();
    EXPECT_EQ(file_bytes(path), "page 1\f");  // the first page goes at once
    sink.write("page 2\f");
    sink.page_end();
    sink.write("page 3");
    sink.page_end();
    EXPECT_EQ(file_bytes(path), "page 1\f");
    sink.flush();
    EXPECT_EQ(file_bytes(path), "page 1\fpage 2\fpage 3");
    sink.write("\f");
    sink.page_end();
    sink.write(std::string(PosixPrinterSink::kBufferSize, 'x'));
    EXPECT_EQ(file_bytes(path).size(), 20 + PosixPrinterSink::kBufferSize);  // one full buffer more
    sink.write("last\f");
    sink.page_end();
    sink.close();
    EXPECT_EQ(file_bytes(path).size(), 26 + PosixPrinterSink::kBufferSize);
  }
  // Past the interval a page goes at its end.
  PosixPrinterSink sink(path, std::chrono::milliseconds(1));
  sink.write("page 1\f");
  sink.page_end();
  sink.write("page 2");
  ::usleep(30000);
  sink.page_end();
  EXPECT_EQ(file_bytes(path), "page 1\fpage 2");
  sink.write("\fpage 3\f");
  sink.page_end();
  ::usleep(30000);
  sink.write("page 4\f");
  sink.page_end();
  EXPECT_EQ(file_bytes(path), "page 1\fpage 2\fpage 3\fpage 4\f");
  sink.close();
}

// Lines printed through the channel over many buffers and pages are the
// bytes the in-memory printer gets.
TEST(PrinterSink, LinesOverManyBuffersAreTheBytesTheChannelSent) {
  TempDir dir;
  const std::string lines_path = dir.file("lines.out");
  MemoryPrinter memory;
  {
    PosixPrinterSink lines(lines_path);
    PrinterChannel on_file(lines);
    PrinterChannel in_memory(memory);
    for (int n = 0; n < 5000; ++n) {
      const std::string text = "line " + std::to_string(n) + std::string(static_cast<std::size_t>(n % 75), '.');
      on_file.print_line_at(1 + n % 9, text, true);
      in_memory.print_line_at(1 + n % 9, text, true);
      if (n % 700 == 0) {
        on_file.print().form_feed().keep();
        in_memory.print().form_feed().keep();
      }
    }
    on_file.close();
  }
  EXPECT_GT(memory.bytes.size(), 3 * PosixPrinterSink::kBufferSize);
  EXPECT_EQ(file_bytes(lines_path), memory.bytes);
}

TEST(PrinterSink, AFirstOpenStartsTheFileAfresh) {
  TempDir dir;
  const std::string path = dir.file("printer.out");
  put_file(path, "an older report");
  PosixPrinterSink sink(path);
  sink.write("new");
  sink.close();
  EXPECT_EQ(file_bytes(path), "new");
}

TEST(PrinterSink, FailuresEndTheRunWithTheirMessages) {
  std::signal(SIGPIPE, SIG_IGN);  // as the program does
  TempDir dir;
  EXPECT_EQ(run_error_of([&] { PosixPrinterSink(dir.file("no/such/dir")).write("a"); }),
            dir.file("no/such/dir") + ": cannot open for printing: Device unavailable");
  EXPECT_EQ(run_error_of([&] { PosixPrinterSink(dir.path()).write("a"); }),
            dir.path() + ": cannot open for printing: Device unavailable");
  // Standard output that was closed at the start (and holds /dev/null now).
  EXPECT_EQ(run_error_of([&] { PosixPrinterSink("-", {}, true).write("a"); }),
            "standard output: cannot open for printing: Device unavailable");
  if (::access("/dev/full", W_OK) == 0) {
    PosixPrinterSink full("/dev/full");
    EXPECT_EQ(run_error_of([&] {
                full.write("page\f");
                full.page_end();
              }),
              "/dev/full: cannot print: Disk full");
  }
  Pipe pipe;
  ::close(pipe.read_end);
  pipe.read_end = -1;
  const std::string pipe_path = "/dev/fd/" + std::to_string(pipe.write_end);
  PosixPrinterSink closed_pipe(pipe_path);
  EXPECT_EQ(run_error_of([&] {
              closed_pipe.write("x");
              closed_pipe.flush();
            }),
            pipe_path + ": cannot print: Device I/O error");
}

// --- Which file a path names ----------------------------------------------------

TEST(FileIdentity, TheSameFileThroughLinksAndSpellingsAndWhereAMissingOneWouldBe) {
  TempDir dir;
  put_file(dir.file("plan"), "x");
  put_file(dir.file("other"), "x");
  ASSERT_EQ(::mkdir(dir.file("sub").c_str(), 0755), 0);
  ASSERT_EQ(::link(dir.file("plan").c_str(), dir.file("hard").c_str()), 0);
  ASSERT_EQ(::symlink("plan", dir.file("soft").c_str()), 0);
  ASSERT_EQ(::symlink("sub/../missing", dir.file("dangling").c_str()), 0);
  ASSERT_EQ(::symlink("dangling", dir.file("chain").c_str()), 0);
  const auto plan = identity_of_path(dir.file("plan"));
  ASSERT_TRUE(plan);
  EXPECT_TRUE(plan->exists);
  for (const char* same : {"hard", "soft", "sub/../plan", "./plan"}) {
    EXPECT_EQ(identity_of_path(dir.file(same)), plan) << same;
  }
  EXPECT_NE(identity_of_path(dir.file("other")), plan);
  const int fd = ::open(dir.file("soft").c_str(), O_RDONLY);
  EXPECT_EQ(identity_of_descriptor(fd), plan);
  ::close(fd);

  // A missing file: the folder and the name it would be created under, a
  // dangling link followed to its target.
  const auto missing = identity_of_path(dir.file("missing"));
  ASSERT_TRUE(missing);
  EXPECT_FALSE(missing->exists);
  for (const char* same : {"sub/../missing", "dangling", "chain"}) {
    EXPECT_EQ(identity_of_path(dir.file(same)), missing) << same;
  }
  EXPECT_NE(identity_of_path(dir.file("sub/missing")), missing);
  EXPECT_NE(identity_of_path(dir.file("Missing")), missing);
  EXPECT_FALSE(identity_of_path(dir.file("no/such/file")));
  EXPECT_FALSE(identity_of_path(dir.file("plan/under-a-file")));
}

// The printer that is one of the run's input files refuses the run, naming
// both; one that is any other file does not.
TEST(PrinterSink, RefusesToBeAnInputFile) {
  TempDir dir;
  put_file(dir.file("zor.mst"), "m");
  ASSERT_EQ(::symlink("zor.mst", dir.file("report.prn").c_str()), 0);
  const std::vector<std::string> inputs = {dir.file("zor.mst"), dir.file("children.zor")};
  const auto refusal = [&](const std::string& printer) -> std::string {
    try {
      PosixPrinterSink(printer).refuse_inputs(inputs);
    } catch (const RunRefused& refused) {
      return refused.what();
    }
    return "(not refused)";
  };
  EXPECT_EQ(refusal(dir.file("report.prn")),
            dir.file("report.prn") + ": refused as the printer: it is the input file " + dir.file("zor.mst"));
  // Missing, as is the input it would be created as.
  EXPECT_EQ(refusal(dir.path() + "/./children.zor"), dir.path() + "/./children.zor" +
                                                         ": refused as the printer: it is the input file " +
                                                         dir.file("children.zor"));
  EXPECT_EQ(refusal(dir.file("out.prn")), "(not refused)");
  EXPECT_EQ(refusal(dir.file("no/such/out.prn")), "(not refused)");
  EXPECT_EQ(file_bytes(dir.file("zor.mst")), "m");
  EXPECT_FALSE(std::filesystem::exists(dir.file("children.zor")));
  EXPECT_FALSE(std::filesystem::exists(dir.file("out.prn")));
}

// --- Files ----------------------------------------------------------------------

TEST(PosixFiles, RecordFilesInTheWorkingDirectory) {
  TempDir dir;
  PosixFileSystem files;
  const std::string name = dir.file("data.zor");
  auto file = files.open_records(name, 4);
  EXPECT_EQ(file->length_in_bytes(), 0);  // a missing file is created empty
  EXPECT_EQ(file_bytes(name), "");
  EXPECT_EQ(file->read_record(1), std::string(4, '\0'));
  file->write_record(2, "abcdef");  // cut to the record length
  file->write_record(1, "xy");      // padded with zero bytes
  EXPECT_EQ(file->length_in_bytes(), 8);
  EXPECT_EQ(file_bytes(name), std::string("xy\0\0abcd", 8));
  file->close();
  put_file(name, "123456");
  auto again = files.open_records(name, 4);
  EXPECT_EQ(again->read_record(2), std::string("56\0\0", 4));  // partly past the end
  EXPECT_EQ(again->read_record(9), std::string(4, '\0'));
  EXPECT_EQ(run_error_of([&] { again->read_record(0); }), name + ": cannot read: Bad record number");
  again->close();
  files.remove(name);
  // Every failure names the file and what was being done.
  EXPECT_EQ(run_error_of([&] { files.remove(name); }), name + ": cannot delete: File not found");
  EXPECT_EQ(run_error_of([&] { files.open_input(name); }), name + ": cannot open: File not found");
  EXPECT_EQ(run_error_of([&] { files.open_records(dir.path(), 4); }),
            dir.path() + ": cannot open: Path/File access error");
  EXPECT_EQ(run_error_of([&] { files.open_records(dir.file("no/such/data.zor"), 4); }),
            dir.file("no/such/data.zor") + ": cannot create: File not found");
}

TEST(PosixFiles, AReadOnlyFileIsStillRead) {
  TempDir dir;
  const std::string name = dir.file("ro.zor");
  put_file(name, "abcd");
  ::chmod(dir.path().c_str(), 0755);
  ::chmod(name.c_str(), 0444);
  // Root reads and writes anything: the check runs as an ordinary user.
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(3);
    try {
      PosixFileSystem files;
      auto file = files.open_records(name, 4);
      if (file->read_record(1) != "abcd") ::_exit(1);
      if (file->writable() || file->created()) ::_exit(5);
      if (run_error_of([&] { file->write_record(1, "x"); }) != name + ": cannot write: Permission denied") ::_exit(2);
    } catch (...) {
      ::_exit(4);
    }
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(file_bytes(name), "abcd");
}

TEST(PosixFiles, ByteReaderReadsToTheEnd) {
  TempDir dir;
  std::string bytes(70000, 'a');
  bytes[69999] = '\xff';
  put_file(dir.file("1.DOC"), bytes);
  PosixFileSystem files;
  // In blocks of any size: the bytes in order, then 0 at the end, again and
  // again.
  for (const std::size_t block : {std::size_t{1}, std::size_t{4096}, std::size_t{65536}, std::size_t{100000}}) {
    SCOPED_TRACE(block);
    auto reader = files.open_input(dir.file("1.DOC"));
    std::string got;
    std::vector<char> buffer(block);
    for (std::size_t n; (n = reader->read_bytes(buffer.data(), block)) > 0;) {
      ASSERT_LE(n, block);
      got.append(buffer.data(), n);
    }
    EXPECT_EQ(got, bytes);
    EXPECT_EQ(reader->read_bytes(buffer.data(), block), 0u);
    reader->close();
    EXPECT_EQ(reader->read_bytes(buffer.data(), block), 0u);
  }
}

// --- Date and screen ------------------------------------------------------------

TEST(ParseDate, OnlyRealDatesOfTheFormYYYYMMDD) {
  const struct {
    const char* text;
    bool valid;
  } cases[] = {{"2026-03-05", true},  {"2024-02-29", true},  {"2000-02-29", true},  {"1999-12-31", true},
               {"2023-02-29", false}, {"1900-02-29", false}, {"2026-13-01", false}, {"2026-00-10", false},
               {"2026-04-31", false}, {"2026-3-5", false},   {"26-03-05", false},   {"2026/03/05", false},
               {"2026-03-05x", false}, {"", false},          {"0000-01-01", false}, {"abcd-ef-gh", false},
               {" 202-01-01", false}, {"+026-03-05", false}, {"2026-+3-05", false}, {"2026-03-+5", false},
               {"2026-03- 5", false}, {"-026-03-05", false}, {"2026\xd9\xa0" "3-05", false}};
  for (const auto& c : cases) EXPECT_EQ(parse_date(c.text).has_value(), c.valid) << c.text;
  const auto d = parse_date("2026-03-05");
  ASSERT_TRUE(d);
  EXPECT_EQ(d->year, 2026);
  EXPECT_EQ(d->month, 3);
  EXPECT_EQ(d->day, 5);
  EXPECT_EQ(SystemClock(d).today().day, 5);
}

TEST(ScreenColours, ThePcPaletteAsAnsiColours) {
  EXPECT_EQ(StderrScreen::colour_sequence(7, 1), "\x1b[0;37;44m");    // white on blue
  EXPECT_EQ(StderrScreen::colour_sequence(14, 0), "\x1b[0;93;40m");   // yellow (bright brown)
  EXPECT_EQ(StderrScreen::colour_sequence(4, 6), "\x1b[0;31;43m");    // red on brown
  EXPECT_EQ(StderrScreen::colour_sequence(31, 15), "\x1b[0;5;97;107m");  // blinking bright white
  EXPECT_EQ(StderrScreen::colour_sequence(16, 8), "\x1b[0;5;30;100m");
  StderrScreen plain(false);
  EXPECT_EQ(run_error_of([&] { plain.set_colours(32, 0, 0); }), "Illegal function call");
  EXPECT_EQ(run_error_of([&] { plain.set_colours(0, 16, 0); }), "Illegal function call");
  EXPECT_EQ(run_error_of([&] { plain.set_colours(0, 0, 16); }), "Illegal function call");
  EXPECT_EQ(run_error_of([&] { plain.set_foreground(-1); }), "Illegal function call");
}

}  // namespace
}  // namespace zor
