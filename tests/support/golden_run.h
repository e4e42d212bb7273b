#pragma once

// Golden runs: one folder per case under tests/golden/<case>/ holding
//   plan.toml     the family's plan, readable (settings and children),
//   run.txt       the run's date and the keys waiting at the page breaks,
// and either
//   expected.prn  the printer bytes the whole run must produce, or
//   checks.txt    the lines a case about one behaviour checks (golden_checks.h).
// The harness encodes the plan into the three input files, runs the real
// driver on the in-memory platform and compares the printer bytes.

#include <deque>
#include <string>
#include <vector>

#include "input/plan.h"
#include "support/memory_platform.h"

namespace zortest {

struct GoldenCase {
  std::string name;
  zor::Plan plan;
  zor::CalendarDate date{2026, 3, 5};
  // Keys taken one per poll; an empty entry is a poll that finds no key.
  std::deque<std::string> keys;
};

// The outcome of a whole run on the in-memory platform.
struct RunOutcome {
  int exit_status = 0;
  std::string printer_bytes;
  std::string error_message;  // empty after a normal end
  int main_program_starts = 0;
  int keyboard_polls = 0;
};

// The folder of the golden runs in the source tree.
std::string golden_dir();

// Every whole-stream golden run (a folder of golden_dir() holding a plan and
// its expected.prn), in name order.
std::vector<std::string> golden_case_names();
// Every golden run checked by its checks.txt, in name order, and its checks.
std::vector<std::string> checked_case_names();
std::string case_checks(const std::string& name);

// Reads tests/golden/<name>/: the plan and run.txt. run.txt has one setting
// a line, "#" starting a comment:
//   date 2026-03-05
//   key ESC        (the escape key; "key none" for a poll without a key,
//                   "key x" for the letter x)
GoldenCase load_golden_case(const std::string& name);

// The three files of a plan, put into a fresh in-memory platform with the
// case's date and keys, and the real driver run on it.
RunOutcome run_plan(const zor::Plan& plan, zor::CalendarDate date, std::deque<std::string> keys = {});
RunOutcome run_golden_case(const GoldenCase& golden);

// The expected printer bytes of a case.
std::string expected_printer_bytes(const std::string& name);

// A readable report of where two printer streams differ: the first
// differing printer line and a few lines around it, expected and actual,
// with their line numbers, each shown as visible_blanks.h shows bytes; empty
// when the streams are equal.
std::string readable_diff(const std::string& expected, const std::string& actual);

}  // namespace zortest
