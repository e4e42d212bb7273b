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

namespace zortest {
namespace {

// Seven children in nine copies: far more than a pipe holds.
zor::Plan long_run_plan() {
  zor::Plan plan = small_family();
  plan.settings.copies = 9;
  while (plan.children.size() < 7) plan.children.push_back(plan.children[plan.children.size() % 2]);
  return plan;
}

bool same_modes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
         std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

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

std::string read_to_end(int fd) {
  std::string bytes;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return bytes;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
}

struct SignalledRun {
  int exit_status = -1;
  bool terminal_changed_during_run = false;
  bool terminal_restored = false;
  std::size_t held_by_the_pipe = 0;  // when the signal came
  std::string printed;
  std::string screen;
};

// Runs zorrep on a new pseudo-terminal, waits until it has switched the
// terminal to its own modes and filled the printer pipe, then delivers the
// signal: typed as the terminal's interrupt character for SIGINT and its quit
// character (Ctrl-\) for SIGQUIT, sent for the others.
SignalledRun run_and_signal(const TempDir& dir, int signal_number) {
  SignalledRun result;
  int printer[2];
  if (::pipe(printer) != 0) return result;
  int terminal = -1;
  const pid_t pid = ::forkpty(&terminal, nullptr, nullptr, nullptr);
  if (pid < 0) return result;
  if (pid == 0) {
    ::close(printer[0]);
    ::dup2(printer[1], 3);
    if (::chdir(dir.path().c_str()) != 0) ::_exit(126);
    const std::string binary = zorrep_binary();
    ::execl(binary.c_str(), binary.c_str(), "--printer", "/dev/fd/3", "--date", "2026-03-05", "--no-main-program",
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(printer[1]);
  // The terminal stays open on this side too, so that its modes can be read
  // after the program has ended.
  const int slave = ::open(::ptsname(terminal), O_RDWR | O_NOCTTY);
  termios before{};
  ::tcgetattr(slave, &before);

  // The run is blocked on the printer once the pipe holds a lot and stops
  // taking more.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  int held = 0, unchanged = 0;
  for (;;) {
    result.screen += read_available(terminal);
    termios now{};
    ::tcgetattr(slave, &now);
    int holds = 0;
    ::ioctl(printer[0], FIONREAD, &holds);
    unchanged = holds == held ? unchanged + 1 : 0;
    held = holds;
    result.terminal_changed_during_run = !(now.c_lflag & ICANON) && !(now.c_lflag & ECHO);
    if (result.terminal_changed_during_run && held >= 32768 && unchanged >= 5) break;
    if (std::chrono::steady_clock::now() > deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  result.held_by_the_pipe = static_cast<std::size_t>(held);
  if (signal_number == SIGINT || signal_number == SIGQUIT) {
    const char typed = static_cast<char>(before.c_cc[signal_number == SIGINT ? VINTR : VQUIT]);
    (void)!::write(terminal, &typed, 1);
  } else {
    ::kill(pid, signal_number);
  }
  // The signal must arrive while the pipe is still full.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  result.printed = read_to_end(printer[0]);
  ::close(printer[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (WIFEXITED(status)) result.exit_status = WEXITSTATUS(status);
  result.screen += read_available(terminal);
  termios after{};
  ::tcgetattr(slave, &after);
  result.terminal_restored = same_modes(before, after);
  ::close(slave);
  ::close(terminal);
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
    EXPECT_TRUE(run.terminal_changed_during_run);
    EXPECT_EQ(run.exit_status, 128 + signal_number);
    EXPECT_TRUE(run.terminal_restored);
    // The status line in the plan's colours, and the terminal's own colours
    // again at the end.
    EXPECT_NE(run.screen.find("Processing Education Funding Analysis"), std::string::npos) << run.screen;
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
