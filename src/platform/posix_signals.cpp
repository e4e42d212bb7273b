#include "platform/posix_signals.h"

#include <unistd.h>

#include <atomic>

#include "platform/posix_platform.h"

namespace zor {
namespace {

// While the printer sink changes its buffer the handler only notes the
// signal, and the sink ends the run as soon as its buffer is consistent
// again. The ending signals are installed without SA_RESTART, so that a
// write blocked on a full pipe returns and lets that happen.
volatile std::sig_atomic_t g_in_printer_section = 0;
volatile std::sig_atomic_t g_pending_signal = 0;
volatile std::sig_atomic_t g_ending = 0;
PosixPrinterSink* g_printer = nullptr;
StdinKeyboard* g_keyboard = nullptr;
StderrScreen* g_screen = nullptr;

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

sigset_t ending_signals() {
  sigset_t set;
  sigemptyset(&set);
  for (int s : kEndingSignals) sigaddset(&set, s);
  return set;
}

[[noreturn]] void end_on_signal(int signal_number) {
  g_ending = 1;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  // Inside the handler the ending signals are blocked; a second one should
  // end the run at once, also while the printer waits for its device.
  const sigset_t ending = ending_signals();
  ::sigprocmask(SIG_UNBLOCK, &ending, nullptr);
  if (g_keyboard) g_keyboard->restore();
  if (g_screen) g_screen->reset();
  if (g_printer) g_printer->deliver_in_signal_handler();
  ::_exit(128 + signal_number);
}

extern "C" void on_ending_signal(int signal_number) {
  if (g_ending) ::_exit(128 + signal_number);
  if (g_in_printer_section) {
    g_pending_signal = signal_number;
    return;
  }
  end_on_signal(signal_number);
}

extern "C" void on_continue(int) {
  if (g_keyboard) g_keyboard->continued();
}

}  // namespace

RunSignals::RunSignals(PosixPrinterSink& printer, StdinKeyboard& keyboard, StderrScreen& screen) {
  ::sigprocmask(SIG_SETMASK, nullptr, &mask_at_start_);
  for (int i = 0; i < kCount; ++i) ::sigaction(kSignals[i], nullptr, &at_start_[i]);
  g_printer = &printer;
  g_keyboard = &keyboard;
  g_screen = &screen;
  g_pending_signal = 0;
  g_ending = 0;
  install();
}

RunSignals::~RunSignals() {
  restore_start();
  g_printer = nullptr;
  g_keyboard = nullptr;
  g_screen = nullptr;
}

void RunSignals::install() noexcept {
  for (int i = 0; i < kCount; ++i) {
    const int s = kSignals[i];
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    if (s == SIGPIPE) {
      // A closed pipe is a failing write (EPIPE), not the end of the process.
      action.sa_handler = SIG_IGN;
    } else if (at_start_[i].sa_handler == SIG_IGN) {
      continue;  // ignored by whoever started the run (nohup, a shell): left so
    } else if (s == SIGCONT) {
      action.sa_handler = on_continue;
      action.sa_flags = SA_RESTART;
    } else {
      action.sa_handler = on_ending_signal;
      action.sa_mask = ending_signals();
      action.sa_flags = 0;  // no SA_RESTART: see above
    }
    ::sigaction(s, &action, nullptr);
  }
}

void RunSignals::restore_start() noexcept {
  // Nothing is delivered while the dispositions change; the mask at the
  // start then lets through what is pending, as it would have been then.
  sigset_t all;
  sigfillset(&all);
  ::sigprocmask(SIG_SETMASK, &all, nullptr);
  for (int i = 0; i < kCount; ++i) ::sigaction(kSignals[i], &at_start_[i], nullptr);
  ::sigprocmask(SIG_SETMASK, &mask_at_start_, nullptr);
}

PrinterSection::PrinterSection() noexcept {
  g_in_printer_section = 1;
  std::atomic_signal_fence(std::memory_order_seq_cst);
}

PrinterSection::~PrinterSection() {
  std::atomic_signal_fence(std::memory_order_seq_cst);
  g_in_printer_section = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  end_if_signalled();
}

void end_if_signalled() {
  if (g_pending_signal) end_on_signal(g_pending_signal);
}

}  // namespace zor
