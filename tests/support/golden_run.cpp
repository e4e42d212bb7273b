/*
 * Turns a case folder into a run of the report driver in memory and explains how two printer
 * streams differ. Loading parses the plan and the run settings into a GoldenCase; running copies
 * these into a new in-memory platform, starts the driver and collects what the platform recorded.
 * Comparing is left to the caller, who passes the expected and the actual bytes to the diff. Bad
 * settings throw with the path and line number of the entry.
 */
#include "support/golden_run.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "driver/run_driver.h"
#include "support/process.h"
#include "support/test_paths.h"
#include "support/visible_blanks.h"
#include "planfile/plan_toml.h"

namespace zortest {

namespace {

// Joining the result with CR LF gives back the same bytes, form feeds included, so streams that
// differ also differ in their lines. The diff below relies on this.
std::vector<std::string> printer_lines(const std::string& bytes) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = bytes.find("\r\n", start);
    if (end == std::string::npos) {
      lines.push_back(bytes.substr(start));
      return lines;
    }
    lines.push_back(bytes.substr(start, end - start));
    start = end + 2;
  }
}

// Carriage returns are stripped as well, so a settings file with CR LF line ends reads the same as
// one with LF.
std::string trim(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

zor::CalendarDate parse_date(const std::string& text, const std::string& where) {
  const std::optional<zor::CalendarDate> date = zor::parse_date(text);
  if (!date) throw std::runtime_error(where + ": a date is an existing YYYY-MM-DD, not " + text);
  return *date;
}

// The empty string is the code for a poll without a key, so it has to be spelled "none"; a key
// line with no value is an error. The words are case-sensitive.
std::string parse_key(const std::string& text, const std::string& where) {
  if (text == "ESC") return std::string(1, zor::kEscapeKey);
  if (text == "none") return {};
  if (text.size() == 1) return text;
  throw std::runtime_error(where + ": a key is ESC, none or one character, not " + text);
}

}  // namespace

std::string golden_dir() { return source_dir() + "/tests/golden"; }

namespace {

// The cases whose folder holds a plan and the file `kind`.
std::vector<std::string> cases_with(const char* kind) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(golden_dir())) {
    if (entry.is_directory() && std::filesystem::exists(entry.path() / "plan.toml") &&
        std::filesystem::exists(entry.path() / kind)) {
      names.push_back(entry.path().filename().string());
    }
  }
  // A directory iterator gives its entries in no specified order, so sorting keeps the list the
  // same from run to run.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

std::vector<std::string> golden_case_names() { return cases_with("expected.prn"); }

std::vector<std::string> checked_case_names() { return cases_with("checks.txt"); }

std::string case_checks(const std::string& name) { return file_bytes(golden_dir() + "/" + name + "/checks.txt"); }

GoldenCase load_golden_case(const std::string& name) {
  GoldenCase golden;
  golden.name = name;
  const std::string folder = golden_dir() + "/" + name;
  golden.plan = zor::read_plan_toml(file_bytes(folder + "/plan.toml"));
  std::istringstream run(file_bytes(folder + "/run.txt"));
  std::string line;
  int number = 0;
  while (std::getline(run, line)) {
    ++number;
    const std::string where = folder + "/run.txt:" + std::to_string(number);
    // Without a '#', find gives npos and substr keeps the whole line. The cut comes before the
    // value is read, so '#' itself cannot be given as a key.
    line = trim(line.substr(0, line.find('#')));
    if (line.empty()) continue;
    const auto blank = line.find(' ');
    const std::string word = line.substr(0, blank);
    const std::string value = blank == std::string::npos ? std::string() : trim(line.substr(blank));
    if (word == "date") {
      // A later date line replaces an earlier one, and without any the default of GoldenCase
      // stays; key lines add up in file order.
      golden.date = parse_date(value, where);
    } else if (word == "key") {
      golden.keys.push_back(parse_key(value, where));
    } else {
      throw std::runtime_error(where + ": unknown setting " + word);
    }
  }
  return golden;
}

// Files, date and keys must be in place before the driver starts, and the outcome is read from the
// same memory object once it has returned. Each call builds its own platform, so no printed bytes
// or leftover keys pass from one run to the next.
RunOutcome run_plan(const zor::Plan& plan, zor::CalendarDate date, std::deque<std::string> keys) {
  zor::MemoryPlatform memory;
  put_plan(memory.files, plan);
  memory.clock.date = date;
  memory.keyboard.keys = std::move(keys);

  zor::Platform platform = memory.view();
  std::ostringstream errors;
  RunOutcome outcome;
  outcome.exit_status = zor::run_report_to_exit_status(platform, zor::default_run_steps(), errors, {});
  outcome.printer_bytes = memory.printer.bytes;
  outcome.error_message = errors.str();
  outcome.main_program_starts = memory.program_starter.starts;
  outcome.keyboard_polls = memory.keyboard.polls;
  return outcome;
}

// The keys are copied out of the const case, so the same case can be run again with its full
// queue.
RunOutcome run_golden_case(const GoldenCase& golden) { return run_plan(golden.plan, golden.date, golden.keys); }

std::string expected_printer_bytes(const std::string& name) {
  return file_bytes(golden_dir() + "/" + name + "/expected.prn");
}

std::string readable_diff(const std::string& expected, const std::string& actual) {
  if (expected == actual) return {};
  const std::vector<std::string> want = printer_lines(expected);
  const std::vector<std::string> got = printer_lines(actual);
  // Stops at the first unequal line or at the end of the shorter list. If one stream merely
  // continues the other, first is the index of the first extra line.
  std::size_t first = 0;
  while (first < want.size() && first < got.size() && want[first] == got[first]) ++first;

  std::ostringstream out;
  out << "printer streams differ: expected " << expected.size() << " bytes in " << want.size()
      << " lines, actual " << actual.size() << " bytes in " << got.size() << " lines\n";
  out << "first difference at line " << first + 1 << " ('·' is a blank)\n";
  const std::size_t from = first >= 3 ? first - 3 : 0;
  const std::size_t to = first + 6;
  for (std::size_t i = from; i < to && (i < want.size() || i < got.size()); ++i) {
    // A line that just one stream has counts as differing. The size tests come first so that
    // neither list is indexed past its end.
    const bool differs = i >= want.size() || i >= got.size() || want[i] != got[i];
    char number[32];
    std::snprintf(number, sizeof number, "%5zu", i + 1);
    if (!differs) {
      out << "  " << number << " |" << shown(want[i]) << "|\n";
      continue;
    }
    out << "- " << number << " |" << (i < want.size() ? shown(want[i]) + "|" : "(no line)") << "\n";
    out << "+ " << number << " |" << (i < got.size() ? shown(got[i]) + "|" : "(no line)") << "\n";
  }
  std::size_t differing = 0;
  // Lines are compared by index and not realigned after an insertion: A, B, C against A, X, B, C
  // counts three differing lines, not one.
  for (std::size_t i = first; i < std::max(want.size(), got.size()); ++i) {
    if (i >= want.size() || i >= got.size() || want[i] != got[i]) ++differing;
  }
  out << differing << " line(s) differ from line " << first + 1 << " on\n";
  return out.str();
}

}  // namespace zortest
