#pragma once

// A whole report run on the in-memory platform from one input in the format
// of run_input.h, and the invariants every such run must keep:
//   - it ends, either normally or with the program's own run-time error
//     (any other exception escapes to the caller);
//   - a normal end started the main program once and sent the closing
//     string last; a run-time error started nothing;
//   - the printer received no more than a bound computed from the input;
//   - no input byte changed: every file is as it was, except an empty
//     N.DOC, which may be deleted; nothing but the three data files (when
//     they were missing, as empty files) is left behind.
// The fuzz target aborts on a broken invariant; the tests replay inputs
// through the same check.

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "background/background_documents.h"
#include "driver/run_driver.h"
#include "input/input_files.h"
#include "support/memory_platform.h"
#include "platform/posix_platform.h"
#include "base/run_error.h"
#include "run_input.h"

namespace zorfuzz {

// Bytes one copy may print per child and for the cash flow summary. The
// three blocks of a child of 51 plan years with every amount overflow-marked
// and its lines wrapped stay far below this (the widest plan of the
// hardening tests prints under 20 KiB a child).
inline constexpr std::size_t kMostBytesPerChildAndCopy = 64 * 1024;
inline constexpr std::size_t kMostBytesPerSummary = 64 * 1024;

// Bytes that a background document may print: every line at most 16 bytes
// more than its text (the column move, a line end before a long line, the
// statement's line end), one wrap line end for every 80 characters of text,
// and for every page of 56 lines at most 200 bytes of fill, footer and form
// feed. At most 5000 lines are printed, and a line takes at least one byte.
inline std::size_t most_document_bytes(const std::string& content) {
  const std::size_t lines = std::min<std::size_t>(5000, content.size());
  return content.size() + content.size() / 40 + 16 * lines + 200 * (lines / 56 + 1);
}

inline std::size_t printer_bound(const RunInput& input, const zor::RunSettings& settings) {
  const std::size_t copies = settings.copies < 1 ? 1 : static_cast<std::size_t>(settings.copies);
  std::size_t bound = 16;  // the final form feed and the closing string
  if (settings.print_analysis != 0) {
    bound += copies * (zor::kMaxChildren * kMostBytesPerChildAndCopy + kMostBytesPerSummary);
  }
  if (settings.print_background == 1) {
    bound += 2;
    for (const auto& [number, content] : input.documents) bound += most_document_bytes(content);
  }
  return bound;
}

inline bool is_document_name(const std::string& name) {
  for (int n = 0; n <= zor::kLastDocumentNumber; ++n) {
    if (name == zor::document_file_name(static_cast<std::int16_t>(n))) return true;
  }
  return false;
}

inline std::string files_violation(const std::map<std::string, std::string>& before,
                                   const std::map<std::string, std::string>& after) {
  for (const auto& [name, content] : before) {
    const auto it = after.find(name);
    if (it == after.end()) {
      if (!is_document_name(name) || !content.empty()) return name + " was deleted";
    } else if (it->second != content) {
      return name + " was changed";
    }
  }
  for (const auto& [name, content] : after) {
    if (before.count(name)) continue;
    if (name != zor::kMasterFileName && name != zor::kChildrenFileName && name != zor::kFundingFileName) {
      return name + " was left behind";
    }
    if (!content.empty()) return name + " was created with content";
  }
  return {};
}

// The closing string goes through the printer channel like every byte: a
// line that reaches its 80th character within it wraps there, so one line
// end may stand after any of its five bytes.
inline bool ends_with_closing_string(std::string_view printed, const std::string& closing) {
  if (printed.ends_with(closing)) return true;
  for (std::size_t i = 1; i <= closing.size(); ++i) {
    if (printed.ends_with(closing.substr(0, i) + "\r\n" + closing.substr(i))) return true;
  }
  return false;
}

struct CheckedRun {
  std::string violation;      // empty when every invariant holds
  bool ended_normally = false;
  std::string error_message;  // after a run-time error
  std::string printed;
};

// The input's files, keys and faults on a fresh in-memory platform.
inline void arrange(zor::MemoryPlatform& memory, const RunInput& input) {
  if (const auto date = zor::parse_date(input.run_line.substr(0, 10))) memory.clock.date = *date;
  if (input.master) memory.files.files[zor::kMasterFileName] = *input.master;
  if (input.children) memory.files.files[zor::kChildrenFileName] = *input.children;
  if (input.funding) memory.files.files[zor::kFundingFileName] = *input.funding;
  for (const auto& [number, content] : input.documents) {
    memory.files.files[zor::document_file_name(static_cast<std::int16_t>(number))] = content;
  }
  const RunFaults faults = faults_of(input.run_line);
  for (int number : faults.failing_documents) {
    memory.files.failing[zor::document_file_name(static_cast<std::int16_t>(number))] =
        zor::messages::kPermissionDenied;
  }
  memory.keyboard.keys = keys_of(input.keys);
  if (faults.printer_fails_at) {
    memory.printer.fail_at_byte = faults.printer_fails_at;
    memory.printer.fail_message = faults.printer_disk_full ? zor::messages::kDiskFull : zor::messages::kDeviceIoError;
  }
}

inline CheckedRun check_run(std::string_view bytes) {
  const RunInput input = read_run_input(bytes);
  const RunFaults faults = faults_of(input.run_line);
  zor::MemoryPlatform memory;
  arrange(memory, input);
  const std::map<std::string, std::string> before = memory.files.files;
  const zor::RunSettings settings = zor::decode_run_settings(input.master.value_or(""));

  CheckedRun run;
  zor::Platform platform = memory.view();
  try {
    zor::run_report(platform, zor::default_run_steps());
    run.ended_normally = true;
  } catch (const zor::RunError& error) {
    run.error_message = error.what();
  }
  run.printed = memory.printer.bytes;

  const auto violated = [&run](std::string what) {
    if (run.violation.empty()) run.violation = std::move(what);
  };
  const std::string& printed = run.printed;
  if (run.ended_normally) {
    if (memory.program_starter.starts != 1) violated("a normal end did not start the main program once");
    if (!ends_with_closing_string(printed, settings.closing_string)) {
      violated("a normal end did not send the closing string last");
    }
    if (faults.printer_fails_at && static_cast<std::int64_t>(printed.size()) > *faults.printer_fails_at) {
      violated("the printer took bytes beyond its failure");
    }
  } else {
    if (run.error_message.empty()) violated("a run-time error without a message");
    if (memory.program_starter.starts != 0) violated("the main program was started after a run-time error");
  }
  if (printed.size() > printer_bound(input, settings)) {
    violated("the printer output of " + std::to_string(printed.size()) + " bytes is beyond its bound of " +
             std::to_string(printer_bound(input, settings)));
  }
  if (std::string files = files_violation(before, memory.files.files); !files.empty()) {
    violated("input files: " + files);
  }
  return run;
}

}  // namespace zorfuzz
