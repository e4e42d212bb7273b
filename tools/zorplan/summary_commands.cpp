#include "zorplan/summary_commands.h"

#include <optional>
#include <ostream>
#include <sstream>

#include "base/run_error.h"
#include "base/terminal_text.h"
#include "planfile/plan_document.h"
#include "app/planning_cases.h"
#include "planning/plan_checks.h"
#include "recordfiles/plan_files.h"
#include "zorplan/plan_commands.h"

namespace zor::tools {

namespace {

// The plan of PLAN or of the folder's files, checked on the date: every
// check on `err`; nothing when the plan cannot be read or has an error.
// `document` gets the plan document, whose saving years the deposits keep
// to and whose finances give the aid estimate.
std::optional<Plan> checked_plan(const PlanSource& source, const CalendarDate& date, std::ostream& err,
                                 PlanDocument& document) {
  std::string name;
  if (source.folder.empty()) {
    name = shown_name(source.plan);
    try {
      document = read_plan_document_any(read_text(source.plan));
    } catch (const PlanFileError& e) {
      err << "zorplan: " << read_error_line(name, e) << "\n";
      return std::nullopt;
    }
  } else {
    name = source.folder;
    bool found = false;
    const PlanFiles files = recordfiles::read_plan_files(source.folder, &found);
    if (!found) throw std::runtime_error("no zor.mst, children.zor or funding.zor in " + source.folder);
    document = document_of(recordfiles::readable_plan(files));
  }
  std::optional<planning::CheckedPlan> checked = checked_for_use(name, document, date, err);
  if (!checked) return std::nullopt;
  return std::move(checked->plan);
}

// The checked plan through the use case `answer`, its answer in the
// request's form on `out`.
template <class Options, class Answer>
int run_command(const Options& options, std::ostream& out, std::ostream& err, Answer&& answer) {
  try {
    PlanDocument document;
    const std::optional<Plan> plan = checked_plan(options.source, options.request.date, err, document);
    if (!plan) return 1;
    const std::string format = options.request.format;
    const std::string form = answer(document, *plan, options.request).form(format);
    out << (format == "text" ? terminal_lines(form) : form) << std::flush;
    if (!out) {
      err << "zorplan: cannot write to standard output\n";
      return 1;
    }
  } catch (const std::exception& e) {
    err << "zorplan: " << terminal_text(e.what()) << "\n";
    return 1;
  }
  return 0;
}

}  // namespace

int summary_command(const SummaryOptions& options, std::ostream& out, std::ostream& err) {
  return run_command(options, out, err, app::summary);
}

int solve_command(const SolveOptions& options, std::ostream& out, std::ostream& err) {
  return run_command(options, out, err, app::solve);
}

}  // namespace zor::tools
