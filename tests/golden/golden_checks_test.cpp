/*
 * Runs small check scripts against a fixed two-page text and compares whether
 * check_printer_lines() returns an empty string, its sign of success, with the verdict each table
 * row expects.
 */
#include "support/golden_checks.h"

#include <gtest/gtest.h>

#include <string>

namespace zortest {
namespace {

// Two pages of a made-up report.
const std::string kPrinted =
    "TITLE ONE\r\n"
    "Total:  100\r\n"
    "Rate:    5 %\r\n"
    "\fTITLE TWO\r\n"
    "Total:  200\r\n"
    "Rate:    6 %\r\n";

struct CheckCase {
  const char* what;
  // One directive to a line; a middle dot matches one blank, so "Total:··100" finds "Total:  100".
  std::string checks;
  bool passes;
};

TEST(GoldenChecks, AnchorOnLabelsAndCheckTheLinesUnderThem) {
  // Both pages have Total and Rate lines, so only the labels tell them apart: 200 is printed, yet
  // a CHECK for it between the two titles must fail.
  const CheckCase cases[] = {
      {"labels and lines", "CHECK-LABEL: TITLE ONE\nCHECK: Total:··100\nCHECK-LABEL: TITLE TWO\nCHECK: 200\n", true},
      {"a form feed is not part of the line", "CHECK-LINE: TITLE ONE\nCHECK-LABEL: TITLE TWO\n", true},
      {"the next line", "CHECK-LABEL: TITLE TWO\nCHECK-NEXT: Total\nCHECK-LINE: Rate:····6·%\n", true},
      {"comments and blank lines", "# a comment\n\nCHECK: Rate\n", true},
      {"a check stays in its block", "CHECK-LABEL: TITLE ONE\nCHECK: 200\nCHECK-LABEL: TITLE TWO\n", false},
      {"a missing label", "CHECK-LABEL: TITLE THREE\n", false},
      {"the next line is another", "CHECK-LABEL: TITLE ONE\nCHECK-NEXT: Rate\n", false},
      {"a whole line is whole", "CHECK-LABEL: TITLE ONE\nCHECK-LINE: Total:··10\n", false},
      {"not before the next match", "CHECK-LABEL: TITLE ONE\nCHECK-NOT: Total\nCHECK: Rate\n", false},
      {"not after the last match", "CHECK-LABEL: TITLE TWO\nCHECK-NOT: 6 %\n", false},
      {"not where it is not", "CHECK-LABEL: TITLE ONE\nCHECK-NOT: 200\nCHECK-LABEL: TITLE TWO\n", true},
      {"order counts", "CHECK: Rate:····5\nCHECK: Total:··100\n", false},
  };
  for (const CheckCase& c : cases) {
    const std::string failure = check_printer_lines(c.checks, kPrinted);
    EXPECT_EQ(failure.empty(), c.passes) << c.what << ": " << failure;
  }
  // A misspelt directive throws instead of returning a failure text, so it can't pass for a
  // comment or an ordinary mismatch.
  EXPECT_THROW(check_printer_lines("CHEKC: x\n", kPrinted), std::runtime_error);
}

}  // namespace
}  // namespace zortest
