/*
 * Takes a plan file or a folder's record files through reading, checking and writing, and turns
 * failures into messages and exit statuses. A plan passes from read_text through read_document to
 * app::check; check prints the answer, while write goes on to recordfiles::write_plan only with no
 * errors and, under --strict, no warnings. Show and export go the other way, from existing_files
 * to put_out, and let their exceptions reach the caller. The exception texts printed here pass
 * through terminal_text first.
 */
#include "zorplan/plan_commands.h"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <stdexcept>

#include "app/export_case.h"
#include "base/calendar_date.h"
#include "base/run_error.h"
#include "base/terminal_text.h"
#include "common/tool_files.h"
#include "planfile/plan_document.h"
#include "planfile/plan_toml.h"
#include "planning/plan_checks.h"
#include "platform/file_replacement.h"
#include "recordfiles/plan_files.h"

namespace zor::tools {

using app::place_text;

int usage_error(const UsageError& e, std::ostream& err) {
  err << "zorplan: " << terminal_text(e.what()) << "\n(zorplan --help lists the commands)\n";
  return 2;
}

// A plan is a few kilobytes of text; anything far longer is no plan. A
// folder, a device or a file that cannot be read is refused by name.
constexpr std::size_t kLongestPlan = std::size_t{16} << 20;

// The limit handed to read_all is 16 << 20 = 16,777,216 bytes.
std::string read_text(const std::string& name) { return tools::InputFile(name).read_all(kLongestPlan); }

std::string shown_name(const std::string& plan) { return plan == "-" ? "standard input" : plan; }

// The line is put together first and escaped as a whole, which covers control bytes in the file
// name, in the path within the plan and in the reason. With an empty path the reason follows
// "error: " directly.
std::string read_error_line(const std::string& name, const PlanFileError& e) {
  return terminal_text(name + ": " + place_text({e.line(), e.column()}) +
                                 "error: " + (e.path().empty() ? "" : e.path() + ": ") + e.reason());
}

// Warnings are printed but do not stop the caller; an error count above zero gives nullopt.
// --strict plays no part here, so a caller that wants it has to look at the warnings of the
// returned plan.
std::optional<planning::CheckedPlan> checked_for_use(const std::string& name, const PlanDocument& document,
                                                     const CalendarDate& date, std::ostream& err) {
  planning::CheckedPlan checked = planning::check_plan(document, date);
  // check_line returns text that is already escaped, so it is printed as it is; the bare name
  // below still needs terminal_text.
  for (const planning::PlanCheck& check : checked.checks) err << "zorplan: " << check_line(name, check) << "\n";
  if (checked.errors() > 0) {
    err << "zorplan: " << terminal_text(name) << ": " << counted(checked.errors(), "error", "errors")
        << " in the plan\n";
    return std::nullopt;
  }
  return checked;
}

namespace {

// Reads the plan; nothing when it cannot be read (the error is on `err`
// then, after `prefix`).
std::optional<PlanDocument> read_document(const std::string& plan, std::ostream& err, const std::string& prefix) {
  // Only a PlanFileError, which knows its place in the plan, becomes nullopt here. Any other
  // exception passes on to the handlers of the calling command.
  try {
    return read_plan_document_any(read_text(plan));
  } catch (const PlanFileError& e) {
    err << prefix << read_error_line(shown_name(plan), e) << "\n";
    return std::nullopt;
  }
}

}  // namespace

int check_command(const CheckOptions& options, std::ostream& out, std::ostream& err) {
  const app::CheckRequest& request = options.request;
  const std::string name = shown_name(options.plan);
  std::optional<app::CheckAnswer> answer;
  try {
    // An unreadable plan counts as a finding of the check, so its line goes to `out` without the
    // program's name; the handler below reports other failures on `err`.
    const std::optional<PlanDocument> document = read_document(options.plan, out, "");
    if (!document) return 1;
    answer = app::check(*document, request);
  } catch (const std::exception& e) {
    err << "zorplan: " << terminal_text(e.what()) << "\n";
    return 1;
  }
  // The flush brings a failed write into the stream's state before the test below. Without it,
  // buffered text could be lost after a status of 0 was returned.
  out << answer->text(name) << std::flush;
  if (!out) {
    err << "zorplan: cannot write to standard output\n";
    return 1;
  }
  return answer->fails(request.strict) ? 1 : 0;
}

int write_command(const CheckOptions& options, std::ostream& err) {
  const CalendarDate& date = options.request.date;
  try {
    // Tested before the plan is read, so a wrong folder is reported without consuming standard
    // input.
    if (!std::filesystem::is_directory(options.folder)) throw std::runtime_error("no folder " + options.folder);
    const std::string name = shown_name(options.plan);
    const std::optional<PlanDocument> document = read_document(options.plan, err, "zorplan: ");
    if (!document) return 1;
    const std::optional<planning::CheckedPlan> result = app::check(*document, options.request).checked;
    for (const planning::PlanCheck& check : result->checks) err << "zorplan: " << check_line(name, check) << "\n";
    // Errors are tested before warnings: with 1 error and 2 warnings under --strict, the closing
    // line counts the error only.
    if (result->errors() > 0) {
      err << "zorplan: nothing written: " << counted(result->errors(), "error", "errors") << "\n";
      return 1;
    }
    if (options.request.strict && result->warnings() > 0) {
      err << "zorplan: nothing written: --strict and " << counted(result->warnings(), "warning", "warnings") << "\n";
      return 1;
    }
    // This step can still refuse a plan that passed the check, and the handlers below word each
    // kind of refusal. They are tried in order, so the one for std::exception has to stay last, or
    // it would take the exceptions derived from it.
    recordfiles::write_plan(options.folder, result->plan, static_cast<std::int16_t>(date.year));
  } catch (const PlanError& e) {
    err << "zorplan: the plan does not fit the files, nothing written: " << terminal_text(e.what()) << "\n";
    return 1;
  } catch (const recordfiles::ReportRefusal& e) {
    err << "zorplan: the report program would refuse the plan, nothing written: " << terminal_text(e.what())
        << "\n";
    return 1;
  } catch (const RunError& e) {
    err << "zorplan: the report program would refuse the plan in " << date.year
        << ", nothing written: " << terminal_text(e.what()) << "\n";
    return 1;
  } catch (const std::exception& e) {
    err << "zorplan: " << terminal_text(e.what()) << "\n";
    return 1;
  }
  return 0;
}

namespace {

// An empty name and "-" both mean standard output; show_command relies on this by passing an empty
// string.
void put_out(const std::string& output, const std::string& text) {
  if (output.empty() || output == "-") {
    write_standard_output(text);
  } else {
    replace_file(output, text);
  }
}

// The files of the folder, at least one of which must be there.
PlanFiles existing_files(const std::string& folder) {
  bool found = false;
  PlanFiles files = recordfiles::read_plan_files(folder, &found);
  if (!found) throw std::runtime_error("no zor.mst, children.zor or funding.zor in " + folder);
  return files;
}

}  // namespace

void show_command(const FolderOptions& options) {
  put_out("", write_plan_toml(recordfiles::readable_plan(existing_files(options.folder))));
}

// The numbers are computed and formatted in full before put_out starts, so a refused export leaves
// an existing output file as it was.
void export_command(const ExportOptions& options) {
  const app::ExportRequest& request = options.request;
  put_out(options.output, app::export_numbers(existing_files(options.folder), request).form(request.format));
}

}  // namespace zor::tools
