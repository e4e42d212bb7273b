// Whole runs of the report program against their expected printer bytes.
// Each case is a folder of this directory (plan.toml, run.txt,
// expected.prn); on a difference the test shows the lines around it and
// writes what the run printed to <build>/golden-actual/<case>.prn, for
// reading with tests/golden/show.py.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "driver/report_in_memory.h"
#include "support/golden_checks.h"
#include "support/golden_run.h"
#include "support/test_paths.h"

namespace zortest {
namespace {

void keep_actual(const std::string& name, const std::string& bytes) {
  const std::filesystem::path folder = std::filesystem::path(binary_dir()) / "golden-actual";
  std::filesystem::create_directories(folder);
  std::ofstream(folder / (name + ".prn"), std::ios::binary) << bytes;
}

class GoldenRun : public testing::TestWithParam<std::string> {};

TEST_P(GoldenRun, PrintsTheExpectedBytes) {
  const GoldenCase golden = load_golden_case(GetParam());
  const RunOutcome outcome = run_golden_case(golden);
  EXPECT_EQ(outcome.exit_status, 0) << outcome.error_message;
  EXPECT_EQ(outcome.main_program_starts, 1);
  const std::string expected = expected_printer_bytes(golden.name);
  const std::string diff = readable_diff(expected, outcome.printer_bytes);
  if (!diff.empty()) keep_actual(golden.name, outcome.printer_bytes);
  EXPECT_TRUE(diff.empty()) << diff;
}

// The report run in memory, as another program runs it inside itself,
// prints the same bytes (a case that presses keys has none to press there).
TEST_P(GoldenRun, RunInMemoryPrintsTheSameBytes) {
  const GoldenCase golden = load_golden_case(GetParam());
  if (!golden.keys.empty()) GTEST_SKIP() << "a run in memory presses no key";
  const std::string printed = zor::run_report_in_memory(zor::encode_plan(golden.plan), golden.date);
  const std::string diff = readable_diff(expected_printer_bytes(golden.name), printed);
  EXPECT_TRUE(diff.empty()) << diff;
}

INSTANTIATE_TEST_SUITE_P(Cases, GoldenRun, testing::ValuesIn(golden_case_names()),
                         [](const testing::TestParamInfo<std::string>& info) { return info.param; });

// A case about one behaviour: the lines its checks name.
class CheckedRun : public testing::TestWithParam<std::string> {};

TEST_P(CheckedRun, PrintsTheCheckedLines) {
  const GoldenCase golden = load_golden_case(GetParam());
  const RunOutcome outcome = run_golden_case(golden);
  EXPECT_EQ(outcome.exit_status, 0) << outcome.error_message;
  const std::string failure = check_printer_lines(case_checks(golden.name), outcome.printer_bytes);
  if (!failure.empty()) keep_actual(golden.name, outcome.printer_bytes);
  EXPECT_TRUE(failure.empty()) << failure;
}

INSTANTIATE_TEST_SUITE_P(Cases, CheckedRun, testing::ValuesIn(checked_case_names()),
                         [](const testing::TestParamInfo<std::string>& info) { return info.param; });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(CheckedRun);

}  // namespace
}  // namespace zortest
