// The built program under the job control of a shell and with the signal
// dispositions a caller leaves it: a named pipe as the printer, a printer
// pipe that stops taking bytes, signals ignored by the caller, Ctrl-Z and
// fg, a run in the background of its terminal, and the main program's
// signals. Every wait is bounded: a program that hangs on one of these is
// killed when its deadline passes, and the check fails.

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/posix_platform.h"
#include "program_runs.h"
#include "support/process.h"
#include "support/small_family.h"
#include "support/test_paths.h"
#include "terminal_runs.h"

namespace zortest {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using std::chrono::seconds;

constexpr const char* kClosing = "\x1b@END";

std::vector<std::string> zorrep_args(const std::string& printer) {
  return {zorrep_binary(), "--printer", printer, "--date", "2026-03-05", "--no-main-program"};
}

// What a plain run of the plan in `dir` prints.
std::string full_output(const TempDir& dir) {
  ProgramOptions options;
  options.working_directory = dir.path();
  std::vector<std::string> args = zorrep_args("full.prn");
  const ProgramRun run = run_program(args, options);
  EXPECT_EQ(run.exit_status, 0) << run.err;
  return file_bytes(dir.file("full.prn"));
}

[[noreturn]] void exec_in_child(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  ::execv(args[0], args.data());
  ::_exit(127);
}

struct Outcome {
  bool in_time = false;  // false: still running (or stopped) at the deadline, then killed
  bool stopped = false;  // stopped by a signal (reported only when asked for)
  int exit_status = -1;
  int signal = 0;
};

// Waits for the child; kills it when the deadline passes.
Outcome wait_for(pid_t pid, milliseconds within, bool report_stops = false) {
  Outcome outcome;
  const auto deadline = Clock::now() + within;
  int status = 0;
  for (;;) {
    const pid_t got = ::waitpid(pid, &status, WNOHANG | (report_stops ? WUNTRACED : 0));
    if (got == pid) break;
    if (Clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return outcome;
    }
    std::this_thread::sleep_for(milliseconds(5));
  }
  outcome.in_time = true;
  outcome.stopped = WIFSTOPPED(status);
  if (WIFEXITED(status)) outcome.exit_status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) outcome.signal = WTERMSIG(status);
  return outcome;
}

// Reads a terminal's output until `done` is set and nothing more comes (the
// test keeps the terminal open, so its end never comes by itself).
std::string read_screen(int terminal, const std::atomic<bool>& done) {
  std::string bytes;
  char buffer[4096];
  for (;;) {
    pollfd p{terminal, POLLIN, 0};
    const int ready = ::poll(&p, 1, 20);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0 || !(p.revents & POLLIN)) {
      if (done) return bytes;
      continue;
    }
    const ssize_t n = ::read(terminal, buffer, sizeof buffer);
    if (n <= 0) return bytes;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
}

// The screen of a terminal read all along on a thread of its own, so that
// the run never waits for it; stopped (and joined) on every way out of a
// test.
class ScreenReader {
 public:
  explicit ScreenReader(int terminal) : thread_([this, terminal] { read_screen(terminal, done_); }) {}
  ~ScreenReader() { stop(); }
  ScreenReader(const ScreenReader&) = delete;
  ScreenReader& operator=(const ScreenReader&) = delete;
  void stop() {
    done_ = true;
    if (thread_.joinable()) thread_.join();
  }

 private:
  std::atomic<bool> done_{false};
  std::thread thread_;
};

// Reads until the end of the stream, or until nothing came for `quiet`.
std::string read_all(int fd, milliseconds quiet = milliseconds(10000)) {
  std::string bytes;
  char buffer[65536];
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(quiet.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return bytes;
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) return bytes;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
}

// The printer as a pipe that the test reads only when it chooses to: the
// program gets its write end as descriptor 3.
struct PrinterPipe {
  int read_end = -1, write_end = -1;
  PrinterPipe() {
    int fds[2];
    if (::pipe(fds) != 0) throw std::runtime_error("pipe failed");
    read_end = fds[0];
    write_end = fds[1];
  }
  ~PrinterPipe() {
    close_write();
    if (read_end >= 0) ::close(read_end);
  }
  // In the child: the write end as descriptor 3, the read end closed.
  void give_to_child() const {
    ::close(read_end);
    ::dup2(write_end, 3);
  }
  void close_write() {
    if (write_end >= 0) ::close(write_end);
    write_end = -1;
  }
  // True once the program sleeps in a write to the pipe, which has no room
  // then: it is blocked on its printer until the test reads.
  bool wait_until_blocked(pid_t writer) const {
    return wait_until([&] { return asleep_in_write_to(writer, read_end); });
  }
};

// Waits (bounded) until the terminal is in the keyboard's mode.
bool wait_for_keyboard_mode(int terminal) {
  return wait_until([&] { return in_keyboard_mode(terminal); }, milliseconds(10000));
}

// A named pipe as the printer is one device for the whole run: opened at the
// first byte and closed once after the closing string, so that its reader
// gets the whole output, closing string included, before the end of the
// stream, and the run never waits to open it again after its reader has
// gone.
TEST(RunControl, ANamedPipePrinterIsOneDeviceForTheWholeRun) {
  TempDir dir;
  write_plan_files(dir, small_family());
  const std::string full = full_output(dir);
  ASSERT_TRUE(full.ends_with(kClosing));
  ASSERT_EQ(::mkfifo(dir.file("printer").c_str(), 0600), 0);
  // Every close of the pipe by a writer is seen, however soon it is opened
  // again (a reader may miss the end of the stream in between). The opens
  // are watched too, so that two closes are not merged into one event.
  const int watch = ::inotify_init1(IN_NONBLOCK);
  ASSERT_GE(watch, 0);
  ASSERT_GE(::inotify_add_watch(watch, dir.file("printer").c_str(), IN_OPEN | IN_CLOSE_WRITE), 0);
  // Open before the program, without waiting for its writer.
  const int reader = ::open(dir.file("printer").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::close(reader);
    if (::chdir(dir.path().c_str()) != 0) ::_exit(126);
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(null, 2);
    exec_in_child(zorrep_args("printer"));
  }
  // Everything up to the end of the stream, which comes when the writer
  // closes the pipe.
  const std::string received = read_all(reader);
  ::close(reader);  // the reader goes
  const Outcome outcome = wait_for(pid, milliseconds(10000));
  EXPECT_TRUE(outcome.in_time) << "the run waited for a reader of the printer";
  EXPECT_EQ(outcome.exit_status, 0);
  EXPECT_EQ(received.size(), full.size());
  EXPECT_TRUE(received == full);
  int closes = 0;
  alignas(inotify_event) char events[4096];
  for (ssize_t n; (n = ::read(watch, events, sizeof events)) > 0;) {
    for (char* at = events; at < events + n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(at);
      if (event->mask & IN_CLOSE_WRITE) ++closes;
      at += sizeof(inotify_event) + event->len;
    }
  }
  ::close(watch);
  EXPECT_EQ(closes, 1) << "the printer was closed and opened again";
}

// A signal that comes while the printer pipe has stopped taking bytes (a
// write blocked on it, perhaps after a part was written) ends the run at
// once: the first signal, not a later one. What the pipe can still take is
// delivered; a pipe that takes nothing more is given up after a short wait.
TEST(RunControl, TheFirstSignalEndsARunBlockedOnAStalledPrinterPipe) {
  TempDir dir;
  write_plan_files(dir, long_run_plan());
  const std::string full = full_output(dir);
  for (const int signal_number : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(strsignal(signal_number));
    PrinterPipe printer;
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      printer.give_to_child();
      if (::chdir(dir.path().c_str()) != 0) ::_exit(126);
      const int null = ::open("/dev/null", O_RDWR);
      ::dup2(null, 0);
      ::dup2(null, 2);
      default_run_signals();
      exec_in_child(zorrep_args("/dev/fd/3"));
    }
    printer.close_write();
    ASSERT_TRUE(printer.wait_until_blocked(pid));
    ::kill(pid, signal_number);
    // Nobody reads the pipe meanwhile.
    const Outcome outcome = wait_for(pid, milliseconds(10000));
    EXPECT_TRUE(outcome.in_time) << "one signal did not end the run";
    EXPECT_EQ(outcome.exit_status, 128 + signal_number);
    const std::string received = read_all(printer.read_end, milliseconds(2000));
    EXPECT_LT(received.size(), full.size());
    EXPECT_EQ(received, full.substr(0, received.size()));
  }
}

// Signals that whoever started the run ignores (nohup ignores SIGHUP, a shell
// SIGINT and SIGQUIT for a background job) are left ignored: they do not end
// the run, which prints everything.
TEST(RunControl, SignalsIgnoredAtTheStartAreLeftAlone) {
  TempDir dir;
  write_plan_files(dir, long_run_plan());
  const std::string full = full_output(dir);
  PrinterPipe printer;
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    printer.give_to_child();
    if (::chdir(dir.path().c_str()) != 0) ::_exit(126);
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(null, 2);
    for (const int s : {SIGHUP, SIGINT, SIGQUIT}) std::signal(s, SIG_IGN);
    exec_in_child(zorrep_args("/dev/fd/3"));
  }
  printer.close_write();
  ASSERT_TRUE(printer.wait_until_blocked(pid));
  for (const int s : {SIGHUP, SIGINT, SIGQUIT}) ::kill(pid, s);
  const std::string received = read_all(printer.read_end);
  const Outcome outcome = wait_for(pid, milliseconds(10000));
  EXPECT_TRUE(outcome.in_time);
  EXPECT_EQ(outcome.exit_status, 0);
  EXPECT_EQ(outcome.signal, 0);
  EXPECT_EQ(received.size(), full.size());
  EXPECT_TRUE(received == full);
}

// The main program starts with the signal dispositions and the signal mask
// that the report program was started with: what it sees is what it sees
// when started directly under the same conditions (SIGPIPE not ignored by a
// run that ignored it for itself, signals ignored or blocked by the caller
// still so).
TEST(RunControl, TheMainProgramGetsTheSignalsTheRunWasStartedWith) {
  TempDir dir;
  write_plan_files(dir, small_family());
  const std::string main_program = dir.file("main.sh");
  put_file(main_program, "#!/bin/sh\ngrep -E '^Sig(Ign|Blk):' /proc/self/status > \"$SIGNALS_SEEN\"\n");
  ::chmod(main_program.c_str(), 0755);
  const struct {
    const char* what;
    std::vector<int> ignored, blocked;
  } cases[] = {
      {"nothing changed", {}, {}},
      {"hang-up and interrupt ignored, terminate and user signal 1 blocked", {SIGHUP, SIGINT}, {SIGTERM, SIGUSR1}},
      {"the pipe signal ignored", {SIGPIPE}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto run = [&](const std::vector<std::string>& argv, const std::string& seen) {
      const pid_t pid = ::fork();
      if (pid < 0) return Outcome{};
      if (pid == 0) {
        if (::chdir(dir.path().c_str()) != 0) ::_exit(126);
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::setenv("SIGNALS_SEEN", seen.c_str(), 1);
        for (int s = 1; s < NSIG; ++s) std::signal(s, SIG_DFL);
        for (const int s : c.ignored) std::signal(s, SIG_IGN);
        sigset_t mask;
        sigemptyset(&mask);
        for (const int s : c.blocked) sigaddset(&mask, s);
        ::sigprocmask(SIG_SETMASK, &mask, nullptr);
        exec_in_child(argv);
      }
      return wait_for(pid, milliseconds(10000));
    };
    const Outcome direct = run({main_program}, dir.file("direct.txt"));
    ASSERT_EQ(direct.exit_status, 0);
    const Outcome through = run({zorrep_binary(), "--printer", "out.prn", "--date", "2026-03-05", "--main-program",
                                 main_program},
                                dir.file("through.txt"));
    EXPECT_EQ(through.exit_status, 0);
    ASSERT_NE(file_bytes(dir.file("direct.txt")), "");
    EXPECT_EQ(file_bytes(dir.file("through.txt")), file_bytes(dir.file("direct.txt")));
  }
}

// Ctrl-Z, then fg: the shell puts the terminal back to its line mode while
// the run is stopped; when the run goes on, the keyboard's mode is applied
// again, the escape key typed then is read at the next page end, and the
// terminal's modes are restored at the end.
TEST(RunControl, AfterCtrlZAndFgTheKeyboardModeIsBackAndTheEscapeKeyWorks) {
  TempDir dir;
  write_plan_files(dir, long_run_plan());
  const std::string full = full_output(dir);
  PrinterPipe printer;
  TerminalRun run;
  start_on_terminal(run, dir.path(), printer.write_end,
                    {"--printer", "/dev/fd/3", "--date", "2026-03-05", "--no-main-program"});
  ASSERT_GE(run.pid, 0);
  printer.close_write();
  const termios line_mode = run.modes_at_start;
  ASSERT_TRUE(line_mode.c_lflag & ICANON);
  ScreenReader screen(run.terminal);
  const auto on_the_printer = [&] { return asleep_in_write_to(run.pid, printer.read_end); };
  ASSERT_TRUE(wait_for_keyboard_mode(run.slave));
  ASSERT_TRUE(wait_until(on_the_printer));

  // Ctrl-Z stops the job. (The terminal's own Ctrl-Z, SIGTSTP, does not stop
  // a session leader without a shell, whose process group is orphaned; the
  // run has no handler of its own for it, so SIGSTOP stops it the same way.)
  ::kill(run.pid, SIGSTOP);
  const Outcome stop = wait_for(run.pid, milliseconds(10000), true);
  ASSERT_TRUE(stop.in_time && stop.stopped);
  // The shell's own modes while the job is stopped, then fg.
  ASSERT_EQ(::tcsetattr(run.slave, TCSANOW, &line_mode), 0);
  ::kill(run.pid, SIGCONT);
  EXPECT_TRUE(wait_for_keyboard_mode(run.slave)) << "the keyboard's mode was not applied again";

  // The escape key, typed while the run waits for the printer again: the
  // terminal holds it for the run (in the keyboard's mode a key is there to
  // be read at once) before anything more is printed.
  ASSERT_TRUE(wait_until(on_the_printer));
  ASSERT_EQ(::write(run.terminal, "\x1b", 1), 1);
  EXPECT_TRUE(wait_until([&] { return bytes_held(run.slave) == 1; })) << "the terminal did not take the key";
  // The run asks the terminal again only once its keyboard's quiet interval
  // after the last look that found nothing has passed on the coarse clock;
  // that look came before the write it sleeps in. Past the interval, its
  // first look after the write finds the key. (Stopped and continued within
  // one clock tick, it could otherwise print the rest of the report first.)
  const auto asleep_since = coarse_clock();
  ASSERT_TRUE(wait_until([&] { return coarse_clock() > asleep_since + zor::StdinKeyboard::kQuietInterval; }));
  const std::string received = read_all(printer.read_end);
  const Outcome outcome = wait_for(run.pid, milliseconds(10000));
  screen.stop();
  EXPECT_TRUE(outcome.in_time);
  EXPECT_EQ(outcome.exit_status, 0);
  // The escape key ended the report at a page end; the closing string followed.
  EXPECT_LT(received.size(), full.size());
  ASSERT_TRUE(received.ends_with(std::string("\f") + kClosing));
  const std::string report = received.substr(0, received.size() - 5);
  EXPECT_EQ(report, full.substr(0, report.size()));
  termios after{};
  ::tcgetattr(run.slave, &after);
  EXPECT_TRUE(same_modes(after, line_mode));
}

// A run in the background of its terminal (not in its foreground process
// group) leaves the terminal's modes alone and takes no key from it: it is
// never stopped for touching the terminal, a key typed ahead stays for the
// job in front, the screen gets plain lines, and the report is printed whole.
TEST(RunControl, ABackgroundRunLeavesTheTerminalAlone) {
  TempDir dir;
  write_plan_files(dir, small_family());
  const std::string full = full_output(dir);
  int terminal = -1, slave = -1;
  ASSERT_EQ(::openpty(&terminal, &slave, nullptr, nullptr, nullptr), 0);
  termios before{};
  ::tcgetattr(slave, &before);
  // An escape key typed ahead: a keyboard that read it would cut the report.
  ASSERT_EQ(::write(terminal, "\x1b", 1), 1);

  // A session on the terminal whose leader stays in front and runs zorrep as
  // a background job; it reports the job's exit status, or 100 when the job
  // was stopped.
  const pid_t leader = ::fork();
  ASSERT_GE(leader, 0);
  if (leader == 0) {
    ::close(terminal);
    ::setsid();
    if (::ioctl(slave, TIOCSCTTY, 0) != 0) ::_exit(125);
    const pid_t job = ::fork();
    if (job == 0) {
      ::setpgid(0, 0);
      ::dup2(slave, 0);
      ::dup2(slave, 2);
      default_run_signals();
      if (::chdir(dir.path().c_str()) != 0) ::_exit(126);
      exec_in_child(zorrep_args("out.prn"));
    }
    ::setpgid(job, job);
    ::alarm(20);
    int status = 0;
    if (::waitpid(job, &status, WUNTRACED) != job) ::_exit(101);
    if (WIFSTOPPED(status)) {
      ::kill(job, SIGKILL);
      ::_exit(100);
    }
    ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 102);
  }
  std::string screen;
  std::atomic<bool> done{false};
  std::thread reader([&] { screen = read_screen(terminal, done); });
  const Outcome outcome = wait_for(leader, milliseconds(25000));
  done = true;
  reader.join();
  EXPECT_TRUE(outcome.in_time);
  EXPECT_NE(outcome.exit_status, 100) << "the background run was stopped";
  EXPECT_EQ(outcome.exit_status, 0);
  EXPECT_EQ(file_bytes(dir.file("out.prn")), full);
  EXPECT_NE(screen.find("Processing Education Funding Analysis"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("\x1b["), std::string::npos) << screen;
  termios after{};
  ::tcgetattr(slave, &after);
  EXPECT_TRUE(same_modes(before, after));
  // The key typed ahead is still there for the job in front.
  ASSERT_EQ(::write(terminal, "\n", 1), 1);
  char typed[8] = {};
  EXPECT_EQ(::read(slave, typed, sizeof typed), 2);
  EXPECT_EQ(std::string(typed), "\x1b\n");
  ::close(slave);
  ::close(terminal);
}

}  // namespace
}  // namespace zortest
