#pragma once

// The signals of a run on a POSIX machine.
//
// SIGINT, SIGTERM, SIGHUP and SIGQUIT end the run: what the printer holds is
// delivered, the terminal restored, and the exit status is 128 + the signal.
// A second one while the run ends exits at once. SIGCONT (the run goes on
// after a stop, Ctrl-Z and fg) gives the keyboard its mode back. SIGPIPE is
// ignored, so that a closed pipe is a failing write. A signal that was
// ignored when the program started is left ignored; every disposition and
// the signal mask are put back as they were at the start before the main
// program is started, and when the run's signals end.

#include <csignal>

namespace zor {

class PosixPrinterSink;
class StdinKeyboard;
class StderrScreen;

class RunSignals {
 public:
  RunSignals(PosixPrinterSink& printer, StdinKeyboard& keyboard, StderrScreen& screen);
  ~RunSignals();
  RunSignals(const RunSignals&) = delete;
  RunSignals& operator=(const RunSignals&) = delete;

  // Every disposition this run changed, and the signal mask, as they were at
  // the start (before exec).
  void restore_start() noexcept;
  // The run's handlers again (after an exec that failed).
  void install() noexcept;

 private:
  static constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGCONT, SIGPIPE};
  static constexpr int kCount = sizeof kSignals / sizeof kSignals[0];
  struct sigaction at_start_[kCount];
  sigset_t mask_at_start_;
};

// While the printer changes its buffer: an ending signal is only noted then,
// and the run ends as soon as the section closes or end_if_signalled() is
// called inside it (after a write that an ending signal cut short).
class PrinterSection {
 public:
  PrinterSection() noexcept;
  ~PrinterSection();
  PrinterSection(const PrinterSection&) = delete;
  PrinterSection& operator=(const PrinterSection&) = delete;
};

// Ends the run now when an ending signal was noted.
void end_if_signalled();

}  // namespace zor
