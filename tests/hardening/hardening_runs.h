#pragma once

// Whole runs of the report program on the in-memory platform for the
// hardening tests: the golden runs' plans, faults arranged on the platform
// before the run, and everything the run left behind.

#include <algorithm>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "driver/run_driver.h"
#include "input/plan.h"
#include "support/memory_platform.h"
#include "support/golden_run.h"

namespace zortest {

struct WholeRun {
  int exit_status = -1;
  std::string errors;  // what the program said on its way out
  std::string printed;
  int main_program_starts = 0;
  std::map<std::string, std::string> files_before, files_after;
  std::vector<std::string> removed;
};

// Runs the real driver and steps on a platform that the caller has filled,
// as the program's entry does: a run-time error delivers what the printer
// holds and ends with its message and status 255.
// `files`, when given, stands between the run and the platform's files.
inline WholeRun run_whole(zor::MemoryPlatform& memory, zor::FileSystem* files = nullptr) {
  WholeRun run;
  run.files_before = memory.files.files;
  zor::Platform platform{files ? *files : memory.files, memory.printer,  memory.keyboard,
                         memory.screen,                 memory.clock,    memory.program_starter};
  std::ostringstream errors;
  run.exit_status =
      zor::run_report_to_exit_status(platform, zor::default_run_steps(), errors, [&memory] { memory.printer.flush(); });
  run.errors = errors.str();
  run.printed = memory.printer.bytes;
  run.main_program_starts = memory.program_starter.starts;
  run.files_after = memory.files.files;
  run.removed = memory.files.removed;
  return run;
}

// A golden case on a fresh platform; `arrange` may add files or faults.
inline WholeRun run_golden(const GoldenCase& golden,
                           const std::function<void(zor::MemoryPlatform&)>& arrange = {}) {
  zor::MemoryPlatform memory;
  put_plan(memory.files, golden.plan);
  memory.clock.date = golden.date;
  memory.keyboard.keys = golden.keys;
  if (arrange) arrange(memory);
  return run_whole(memory);
}

}  // namespace zortest
