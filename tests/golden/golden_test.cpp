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

// Every folder of this directory that holds a plan is a case.
std::vector<std::string> golden_cases() {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(golden_dir())) {
    if (entry.is_directory() && std::filesystem::exists(entry.path() / "plan.toml")) {
      names.push_back(entry.path().filename().string());
    }
  }
  std::sort(names.begin(), names.end());
  return names;
}

INSTANTIATE_TEST_SUITE_P(Cases, GoldenRun, testing::ValuesIn(golden_cases()),
                         [](const testing::TestParamInfo<std::string>& info) { return info.param; });

}  // namespace
}  // namespace zortest
