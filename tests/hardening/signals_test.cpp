// SIGINT, SIGTERM, SIGHUP and SIGQUIT during a run of the built program on a
// terminal (a pseudo-terminal as its keyboard and screen): what the printer
// buffer holds is delivered, the terminal's modes are restored to exactly
// what they were, the screen's colours are reset, and the status is 128 +
// the signal. The printer is a pipe that the test reads only after the
// signal, so that the run is caught in the middle of its output.

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "program_runs.h"
#include "support/process.h"
#include "support/small_family.h"
#include "support/test_paths.h"
#include "terminal_runs.h"

namespace zortest {
namespace {

constexpr const char* kStatusLine = "Processing Education Funding Analysis";

std::string read_available(int fd) {
  std::string bytes;
  char buffer[65536];
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 0) <= 0 || !(p.revents & POLLIN)) return bytes;
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) return bytes;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
}

// Reads to the end of the stream, or until nothing came for ten seconds (a
// run that hangs with its printer open).
std::string read_to_end(int fd) {
  std::string bytes;
  char buffer[65536];
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, 10000);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return bytes;
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return bytes;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
}

struct SignalledRun {
  int exit_status = -1;
  bool terminal_changed_during_run = false;
  bool caught_on_the_printer = false;  // asleep in a write to the printer pipe when signalled
  bool ending_began = false;           // the terminal restored with nobody reading the printer
  bool terminal_restored = false;
  std::size_t held_by_the_pipe = 0;  // when the signal came
  std::string printed;
  std::string screen;
};

// Runs zorrep on a new pseudo-terminal, waits until it has switched the
// terminal to its own modes and sleeps in a write to the printer pipe, which
// nobody reads, then delivers the signal: typed as the terminal's interrupt
// character for SIGINT and its quit character (Ctrl-\) for SIGQUIT, sent for
// the others. The screen is read all along, so that the run never waits for
// it.
SignalledRun run_and_signal(const TempDir& dir, int signal_number) {
  SignalledRun result;
  int printer[2];
  if (::pipe(printer) != 0) return result;
  TerminalRun run;
  start_on_terminal(run, dir.path(), printer[1],
                    {"--printer", "/dev/fd/3", "--date", "2026-03-05", "--no-main-program"});
  ::close(printer[1]);
  if (run.pid < 0) {
    ::close(printer[0]);
    return result;
  }
  const termios& before = run.modes_at_start;
  const auto read_screen = [&] { result.screen += read_available(run.terminal); };

  // The status line is read before the signal comes: a typed interrupt or
  // quit character makes the terminal discard what the program wrote and
  // nobody has read yet.
  result.caught_on_the_printer = wait_until([&] {
    read_screen();
    return result.screen.find(kStatusLine) != std::string::npos && in_keyboard_mode(run.slave) &&
           asleep_in_write_to(run.pid, printer[0]);
  });
  result.terminal_changed_during_run = in_keyboard_mode(run.slave);
  result.held_by_the_pipe = static_cast<std::size_t>(bytes_held(printer[0]));
  // The terminal's own echo of a typed character ("^C", "^\"): the line
  // discipline looks at the echo flag only after it has sent the signal, so
  // the echo shows when the run has put the modes back by then. It is the
  // terminal's, not the run's output.
  std::string echo;
  if (signal_number == SIGINT || signal_number == SIGQUIT) {
    const char typed = static_cast<char>(before.c_cc[signal_number == SIGINT ? VINTR : VQUIT]);
    if ((before.c_lflag & ECHO) && (before.c_lflag & ECHOCTL)) echo = {'^', static_cast<char>(typed ^ 0x40)};
    (void)!::write(run.terminal, &typed, 1);
  } else {
    ::kill(run.pid, signal_number);
  }
  // The first signal ends the run although the printer takes nothing: the
  // terminal's modes come back first (a typed signal reaches the program
  // when the terminal has read the key), then the held bytes are delivered
  // as far as the device takes them.
  result.ending_began = wait_until([&] {
    read_screen();
    termios now{};
    return ::tcgetattr(run.slave, &now) == 0 && same_modes(now, before);
  });
  result.printed = read_to_end(printer[0]);
  ::close(printer[0]);
  // A run still there after ten seconds is killed when `run` goes.
  int status = 0;
  if (wait_until([&] { return ::waitpid(run.pid, &status, WNOHANG) == run.pid; }, std::chrono::milliseconds(10000)) &&
      WIFEXITED(status)) {
    result.exit_status = WEXITSTATUS(status);
  }
  // The screen's last bytes can reach the terminal's reading side a moment
  // after the program has ended; an echo after them is set aside.
  const std::string reset = "\x1b[0m";
  wait_until(
      [&] {
        read_screen();
        return result.screen.ends_with(reset) || (!echo.empty() && result.screen.ends_with(reset + echo));
      },
      std::chrono::milliseconds(5000));
  if (!echo.empty() && result.screen.ends_with(reset + echo)) result.screen.resize(result.screen.size() - echo.size());
  termios after{};
  ::tcgetattr(run.slave, &after);
  result.terminal_restored = same_modes(before, after);
  return result;
}

TEST(Signals, EndTheRunOnATerminalWithItsModesRestoredAndThePrinterDelivered) {
  TempDir dir;
  write_plan_files(dir, long_run_plan());
  ProgramOptions options;
  options.working_directory = dir.path();
  const ProgramRun full_run =
      run_program({zorrep_binary(), "--printer", "full.prn", "--date", "2026-03-05", "--no-main-program"}, options);
  ASSERT_EQ(full_run.exit_status, 0) << full_run.err;
  const std::string full = file_bytes(dir.file("full.prn"));
  ASSERT_GT(full.size(), 4u * 65536);

  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    SCOPED_TRACE(strsignal(signal_number));
    const SignalledRun run = run_and_signal(dir, signal_number);
    ASSERT_TRUE(run.caught_on_the_printer);
    EXPECT_TRUE(run.terminal_changed_during_run);
    EXPECT_TRUE(run.ending_began) << "the first signal did not end the run";
    EXPECT_EQ(run.exit_status, 128 + signal_number);
    EXPECT_TRUE(run.terminal_restored);
    // The status line in the plan's colours, and the terminal's own colours
    // again at the end.
    EXPECT_NE(run.screen.find(kStatusLine), std::string::npos) << run.screen;
    EXPECT_TRUE(run.screen.ends_with("\x1b[0m")) << run.screen;
    // What the run held when the signal came was delivered after it, and
    // everything delivered is the run's output from its start.
    EXPECT_GT(run.printed.size(), run.held_by_the_pipe);
    EXPECT_LT(run.printed.size(), full.size());
    EXPECT_EQ(run.printed, full.substr(0, run.printed.size()));
  }
}

}  // namespace
}  // namespace zortest
