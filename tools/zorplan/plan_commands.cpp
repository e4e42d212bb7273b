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

int usage_error(const UsageError& e, std::ostream& err) {
  err << "zorplan: " << terminal_text(e.what()) << "\n(zorplan --help lists the commands)\n";
  return 2;
}

// A plan is a few kilobytes of text; anything far longer is no plan. A
// folder, a device or a file that cannot be read is refused by name.
constexpr std::size_t kLongestPlan = std::size_t{16} << 20;

std::string read_text(const std::string& name) { return tools::InputFile(name).read_all(kLongestPlan); }

std::string shown_name(const std::string& plan) { return plan == "-" ? "standard input" : plan; }

std::string place_text(const SourcePlace& place) {
  if (place.line == 0) return "";
  return "line " + std::to_string(place.line) + (place.column > 0 ? ", column " + std::to_string(place.column) : "") +
         ": ";
}

std::string read_error_line(const std::string& name, const PlanFileError& e) {
  return terminal_text(name + ": " + place_text({e.line(), e.column()}) +
                                 "error: " + (e.path().empty() ? "" : e.path() + ": ") + e.reason());
}

std::string check_line(const std::string& name, const planning::PlanCheck& check) {
  return terminal_text(name + ": " + place_text({check.place.line, 0}) + planning::level_name(check.level) +
                                 ": " + check.message);
}

std::string counted(std::size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::optional<planning::CheckedPlan> checked_for_use(const std::string& name, const PlanDocument& document,
                                                     const CalendarDate& date, std::ostream& err) {
  planning::CheckedPlan checked = planning::check_plan(document, date);
  for (const planning::PlanCheck& check : checked.checks) err << "zorplan: " << check_line(name, check) << "\n";
  if (checked.errors() > 0) {
    err << "zorplan: " << terminal_text(name) << ": " << counted(checked.errors(), "error", "errors")
        << " in the plan\n";
    return std::nullopt;
  }
  return checked;
}

namespace {

// Reads and checks the plan; nothing when it cannot be read (the error is
// on `err` then).
std::optional<planning::CheckedPlan> checked(const CheckOptions& options, const CalendarDate& date, std::ostream& err,
                                             const std::string& prefix) {
  const std::string name = shown_name(options.plan);
  PlanDocument document;
  try {
    document = read_plan_document_any(read_text(options.plan));
  } catch (const PlanFileError& e) {
    err << prefix << read_error_line(name, e) << "\n";
    return std::nullopt;
  }
  return planning::check_plan(document, date);
}


}  // namespace

int check_command(const CheckOptions& options, std::ostream& out, std::ostream& err) {
  const CalendarDate& date = options.date;
  const std::string name = shown_name(options.plan);
  std::optional<planning::CheckedPlan> result;
  try {
    result = checked(options, date, out, "");
  } catch (const std::exception& e) {
    err << "zorplan: " << terminal_text(e.what()) << "\n";
    return 1;
  }
  if (!result) return 1;
  for (const planning::PlanCheck& check : result->checks) out << check_line(name, check) << "\n";
  const std::size_t errors = result->errors(), warnings = result->warnings();
  out << terminal_text(name) << ": "
      << (errors + warnings == 0 ? std::string("no errors, no warnings")
                                 : counted(errors, "error", "errors") + ", " + counted(warnings, "warning", "warnings"))
      << "\n";
  out.flush();
  if (!out) {
    err << "zorplan: cannot write to standard output\n";
    return 1;
  }
  return errors > 0 || (options.strict && warnings > 0) ? 1 : 0;
}

int write_command(const CheckOptions& options, std::ostream& err) {
  const CalendarDate& date = options.date;
  try {
    if (!std::filesystem::is_directory(options.folder)) throw std::runtime_error("no folder " + options.folder);
    const std::string name = shown_name(options.plan);
    const std::optional<planning::CheckedPlan> result = checked(options, date, err, "zorplan: ");
    if (!result) return 1;
    for (const planning::PlanCheck& check : result->checks) err << "zorplan: " << check_line(name, check) << "\n";
    if (result->errors() > 0) {
      err << "zorplan: nothing written: " << counted(result->errors(), "error", "errors") << "\n";
      return 1;
    }
    if (options.strict && result->warnings() > 0) {
      err << "zorplan: nothing written: --strict and " << counted(result->warnings(), "warning", "warnings") << "\n";
      return 1;
    }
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

void export_command(const ExportOptions& options) {
  const app::ExportRequest& request = options.request;
  put_out(options.output, app::export_numbers(existing_files(options.folder), request).form(request.format));
}

}  // namespace zor::tools
