// Fuzzes a whole report run on the in-memory platform: one input becomes the
// master record, the children and funding files, the keys, a few background
// documents and optionally a failing printer or document (run_input.h). The
// invariants of run_check.h must hold; a broken one, an exception other than
// the program's own run-time error, a crash, a sanitizer report or a hang is
// a finding.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "run_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const zorfuzz::CheckedRun run = zorfuzz::check_run(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!run.violation.empty()) {
    std::fprintf(stderr, "run_fuzz: %s\n", run.violation.c_str());
    std::abort();
  }
  return 0;
}
