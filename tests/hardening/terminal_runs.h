#pragma once

// Runs of the built zorrep program on a pseudo-terminal, and the waits that
// tell the tests where such a run stands, for the tests of signals and job
// control. None of them guesses from elapsed time: a test goes on once the
// program is known to be where the test needs it (asleep in a write to its
// printer, its terminal in the keyboard's mode, a typed key queued), and
// every wait has a deadline that only a fault can reach.

#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <utmp.h>

#include <chrono>
#include <csignal>
#include <ctime>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "input/plan.h"
#include "support/process.h"
#include "support/small_family.h"
#include "support/test_paths.h"

namespace zortest {

// Seven children in nine copies: far more than a pipe holds.
inline zor::Plan long_run_plan() {
  zor::Plan plan = small_family();
  plan.settings.copies = 9;
  while (plan.children.size() < 7) plan.children.push_back(plan.children[plan.children.size() % 2]);
  return plan;
}

inline bool same_modes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
         std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

inline bool in_keyboard_mode(int terminal) {
  termios now{};
  return ::tcgetattr(terminal, &now) == 0 && !(now.c_lflag & ICANON) && !(now.c_lflag & ECHO);
}

// Waits until `done` holds, checking every few milliseconds; false when the
// deadline passed first.
inline bool wait_until(const std::function<bool()>& done,
                       std::chrono::milliseconds within = std::chrono::milliseconds(20000)) {
  const auto deadline = std::chrono::steady_clock::now() + within;
  for (;;) {
    if (done()) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// True when the process is asleep in a write(2) to the pipe whose reading
// end is `pipe_end` (Linux: /proc/PID/syscall names the call that a
// sleeping process is in, and says "running" otherwise). A write to a pipe
// sleeps only while the pipe has no room: a printer pipe that nobody reads
// then holds the program there until somebody does.
inline bool asleep_in_write_to(pid_t pid, int pipe_end) {
  const std::string proc = "/proc/" + std::to_string(pid);
  std::ifstream in(proc + "/syscall");
  long number = -1;
  std::string fd;
  if (!(in >> number >> fd) || number != SYS_write) return false;
  char target[64] = {};
  const std::string link = proc + "/fd/" + std::to_string(std::strtol(fd.c_str(), nullptr, 16));
  struct stat pipe {};
  return ::readlink(link.c_str(), target, sizeof target - 1) > 0 && ::fstat(pipe_end, &pipe) == 0 &&
         std::string(target) == "pipe:[" + std::to_string(pipe.st_ino) + "]";
}

// In a child about to start zorrep: the signals that end a run and those of
// job control at their defaults, none blocked, whatever the test program was
// started with (a shell's background job ignores SIGINT and SIGQUIT, and the
// run leaves a signal ignored at its start alone).
inline void default_run_signals() {
  for (const int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGTSTP, SIGTTIN, SIGTTOU}) std::signal(s, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

// A run of zorrep with a new pseudo-terminal as its controlling terminal,
// keyboard and screen (descriptors 0, 1 and 2), the printer on descriptor 3
// and the signals at their defaults. The terminal's modes are taken before
// the program starts, as the program changes them at once.
struct TerminalRun {
  pid_t pid = -1;
  int terminal = -1;  // the side the test types on and reads the screen from
  int slave = -1;     // the program's side, kept open to read its modes
  termios modes_at_start{};

  TerminalRun() = default;
  TerminalRun(const TerminalRun&) = delete;
  TerminalRun& operator=(const TerminalRun&) = delete;
  // A run that a failed check left behind (still running or stopped) is
  // killed and reaped.
  ~TerminalRun() {
    if (pid > 0 && ::waitpid(pid, nullptr, WNOHANG) == 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
    if (slave >= 0) ::close(slave);
    if (terminal >= 0) ::close(terminal);
  }
};

// Starts the run in `dir` with these arguments after the program's name;
// `printer` becomes its descriptor 3. Returns with pid -1 when it could not.
inline void start_on_terminal(TerminalRun& run, const std::string& dir, int printer,
                              const std::vector<std::string>& arguments) {
  if (::openpty(&run.terminal, &run.slave, nullptr, nullptr, nullptr) != 0) return;
  ::tcgetattr(run.slave, &run.modes_at_start);
  run.pid = ::fork();
  if (run.pid != 0) return;
  ::close(run.terminal);
  if (::login_tty(run.slave) != 0) ::_exit(125);
  if (printer != 3 && ::dup2(printer, 3) != 3) ::_exit(125);
  ::close_range(4, ~0U, 0);  // nothing else of the test's, its end of the printer included
  default_run_signals();
  if (::chdir(dir.c_str()) != 0) ::_exit(126);
  std::vector<std::string> argv{zorrep_binary()};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  ::execv(args[0], args.data());
  ::_exit(127);
}

// The coarse monotonic clock, on which the run measures its keyboard's quiet
// interval: it moves on in steps of a clock tick, a few milliseconds.
inline std::chrono::nanoseconds coarse_clock() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

// The bytes a pipe (or a terminal) holds for its reader.
inline int bytes_held(int fd) {
  int held = 0;
  return ::ioctl(fd, FIONREAD, &held) == 0 ? held : -1;
}

}  // namespace zortest
