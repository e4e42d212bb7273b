// A printer that fails at byte k, for k spread over the whole output of
// every golden run: the run ends with the condition's message and status
// 255, exactly the first k bytes reach the printer, the finish step does not
// run (no closing string after the failure, no main program) and no input
// file changes. On the in-memory platform for "Device I/O error" and "Disk
// full"; with the built program, whose printer file may not grow beyond k
// bytes, for the write failure of a real file.

#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <set>
#include <string>

#include "hardening_runs.h"
#include "base/run_error.h"
#include "program_runs.h"
#include "support/golden_run.h"

namespace zortest {
namespace {

// Byte counts at which the printer fails: the start, every form feed and
// the byte after it, a few hundred more spread evenly, the bytes of the
// closing string, and the whole output (which does not fail).
std::vector<std::size_t> failure_points(const std::string& output, std::size_t spread) {
  std::set<std::size_t> points = {0, 1, 2};
  const std::size_t size = output.size();
  for (std::size_t at = output.find('\f'); at != std::string::npos; at = output.find('\f', at + 1)) {
    points.insert(at);
    points.insert(at + 1);
  }
  for (std::size_t i = 1; i < spread; ++i) points.insert(size * i / spread);
  for (std::size_t back = 1; back <= 6 && back <= size; ++back) points.insert(size - back);
  points.insert(size);
  return {points.begin(), points.end()};
}

TEST(PrinterFaults, AFailureAtByteKOfAGoldenRunDeliversExactlyTheFirstKBytes) {
  int injected = 0;
  for (const std::string& name : golden_case_names()) {
    SCOPED_TRACE(name);
    const GoldenCase golden = load_golden_case(name);
    const WholeRun clean = run_golden(golden);
    ASSERT_EQ(clean.exit_status, 0) << clean.errors;
    ASSERT_EQ(clean.printed, expected_printer_bytes(name));
    const std::vector<std::size_t> points = failure_points(clean.printed, 400);
    for (std::size_t i = 0; i < points.size(); ++i) {
      const std::size_t k = points[i];
      const std::string message = i % 2 ? zor::messages::kDiskFull : zor::messages::kDeviceIoError;
      const WholeRun run = run_golden(golden, [&](zor::MemoryPlatform& memory) {
        memory.printer.fail_at_byte = static_cast<std::int64_t>(k);
        memory.printer.fail_message = message;
      });
      if (k == clean.printed.size()) {
        // A printer that takes every byte of the run never fails.
        EXPECT_EQ(run.exit_status, 0) << k;
        EXPECT_EQ(run.printed, clean.printed);
        continue;
      }
      ++injected;
      EXPECT_EQ(run.exit_status, 255) << k;
      EXPECT_EQ(run.errors, "zorrep: " + message + "\n") << k;
      EXPECT_EQ(run.printed, clean.printed.substr(0, k)) << k;
      EXPECT_EQ(run.main_program_starts, 0) << k;
      EXPECT_EQ(run.files_after, run.files_before) << k;
    }
  }
  std::cout << "printer faults injected into the golden runs: " << injected << "\n";
  RecordProperty("faults", injected);
}

// The built program with its printer file limited to k bytes: the write
// beyond it fails as a real device would.
TEST(PrinterFaults, TheBuiltProgramKeepsExactlyTheBytesItCouldWrite) {
  int injected = 0;
  for (const std::string& name : golden_case_names()) {
    const GoldenCase golden = load_golden_case(name);
    if (!golden.keys.empty()) continue;  // a poll that finds no key has no byte on a pipe
    SCOPED_TRACE(name);
    TempDir dir;
    write_plan_files(dir, golden.plan);
    char date[16];
    std::snprintf(date, sizeof date, "%04d-%02d-%02d", golden.date.year, golden.date.month, golden.date.day);
    const std::vector<std::string> args = {zorrep_binary(), "--printer", "out.prn", "--date", date,
                                           "--main-program", marking_main_program(dir)};
    const std::string expected = expected_printer_bytes(name);
    for (const std::size_t k : failure_points(expected, 8)) {
      if (k == expected.size()) continue;
      ++injected;
      ProgramOptions options;
      options.working_directory = dir.path();
      options.file_size_limit = static_cast<long>(k);
      const ProgramRun run = run_program(args, options);
      EXPECT_EQ(run.exit_status, 255) << k << run.err;
      EXPECT_TRUE(run.err.ends_with("zorrep: out.prn: cannot print: Device I/O error\n")) << k << run.err;
      EXPECT_EQ(file_bytes(dir.file("out.prn")), expected.substr(0, k)) << k;
      EXPECT_FALSE(std::filesystem::exists(dir.file("started.txt"))) << k;
    }
    const zor::PlanFiles files = zor::encode_plan(golden.plan);
    EXPECT_EQ(file_bytes(dir.file("zor.mst")), files.master);
    EXPECT_EQ(file_bytes(dir.file("children.zor")), files.children);
    EXPECT_EQ(file_bytes(dir.file("funding.zor")), files.funding);
  }
  std::cout << "printer faults injected into runs of the built program: " << injected << "\n";
  RecordProperty("faults", injected);
}

}  // namespace
}  // namespace zortest
