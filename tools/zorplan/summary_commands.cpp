/*
 * Works out a family's summary or the deposits it needs, from one plan file or from a folder of
 * record files. Both commands are thin: they hand run_command a function that turns a checked plan
 * into text, and run_command does the parsing, the checking, the writing and the exit status.
 * checked_plan brings both kinds of source to the same document type, so the same checks apply to
 * each. The saving years travel beside the plan, because they are taken from the document and not
 * from the checked plan.
 */
#include "zorplan/summary_commands.h"

#include <charconv>
#include <optional>
#include <ostream>
#include <sstream>

#include "base/run_error.h"
#include "base/terminal_text.h"
#include "planfile/plan_document.h"
#include "planning/deposit_solver.h"
#include "planning/family_summary.h"
#include "planning/plan_checks.h"
#include "planning/summary_forms.h"
#include "zorplan/plan_commands.h"
#include "zorplan/plan_files.h"

namespace zor::tools {

namespace {

// After parsing exactly one of plan and folder has been given, and an empty folder means that PLAN
// was. The optional fields can be set by solve only.
struct Options {
  std::string plan;
  std::string folder;
  std::string date;
  std::string format = "text";
  std::optional<int> child;
  std::optional<int> from_year;
  std::optional<int> to_year;
};

// Checks the form but not the range: "-3" is accepted here, while "3.5", "+3", an empty text and a
// number too large for int are refused.
int whole_number(const std::string& option, const std::string& text) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) {
    throw UsageError(option + " needs a whole number, not \"" + text + "\"");
  }
  return value;
}

// solving is true for solve and false for summary. With false, --child, --from and --to fall
// through to the unknown-option branch.
Options parse_options(const std::string& command, const std::vector<std::string>& args, bool solving) {
  Options out;
  bool have_plan = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    auto value = [&]() -> const std::string& {
      if (i + 1 >= args.size()) throw UsageError(arg + " needs a value");
      return args[++i];
    };
    if (arg == "-C") {
      out.folder = value();
      // Refused because an empty folder is how the rest of the code recognises that -C was not
      // given.
      if (out.folder.empty()) throw UsageError("-C needs a folder");
    } else if (arg == "--date") {
      out.date = value();
    } else if (arg == "--format") {
      out.format = value();
    } else if (solving && arg == "--child") {
      out.child = whole_number(arg, value());
    } else if (solving && arg == "--from") {
      out.from_year = whole_number(arg, value());
    } else if (solving && arg == "--to") {
      out.to_year = whole_number(arg, value());
    } else if (arg.size() > 1 && arg[0] == '-') {
      throw UsageError("unknown option " + arg + " for " + command);
    } else if (have_plan) {
      throw UsageError("too many arguments for " + command);
    } else {
      out.plan = arg;
      have_plan = true;
    }
  }
  // The two sides are equal in just the two wrong cases: PLAN and -C both given (true and true),
  // or neither (false and false).
  if (have_plan == !out.folder.empty()) throw UsageError(command + " needs a PLAN or -C DIR (one of them)");
  const bool known = out.format == "text" || out.format == "json" || (!solving && out.format == "csv");
  if (!known) {
    throw UsageError(command + " needs --format " + (solving ? "text or json" : "text, json or csv") + ", not \"" +
                     out.format + "\"");
  }
  return out;
}

// The plan of PLAN or of the folder's files, checked on the date: every
// check on `err`; nothing when the plan cannot be read or has an error.
// `saving` gets each child's saving years, which the summary's deposits
// keep to.
std::optional<Plan> checked_plan(const Options& options, const CalendarDate& date, std::ostream& err,
                                 std::vector<planning::SavingYears>& saving) {
  std::string name;
  PlanDocument document;
  if (options.folder.empty()) {
    name = shown_name(options.plan);
    try {
      document = read_plan_document_any(read_text(options.plan));
    } catch (const PlanFileError& e) {
      err << "zorplan: " << read_error_line(name, e) << "\n";
      return std::nullopt;
    }
  } else {
    name = options.folder;
    bool found = false;
    const PlanFiles files = read_plan_files(options.folder, &found);
    // Thrown, not written to err as the read error above is; run_command's handler prints it and
    // returns 1 as well.
    if (!found) throw std::runtime_error("no zor.mst, children.zor or funding.zor in " + options.folder);
    // From here on a folder is treated like a plan file.
    document = document_of(readable_plan(files));
  }
  // Filled before the checks, so it may hold values even when no plan is returned; use it only
  // together with a plan.
  saving = planning::saving_years(document);
  std::optional<planning::CheckedPlan> checked = checked_for_use(name, document, date, err);
  if (!checked) return std::nullopt;
  // The plan made during the checks is handed on, so it is not worked out a second time. It is
  // moved, as checked ends here.
  return std::move(checked->plan);
}

// run is called as run(plan, options, date, saving), once, and only with a plan that passed its
// checks. It returns the finished text, so an exception from it leaves nothing on out; the handler
// below reports it and gives status 1.
template <typename Run>
int run_command(const std::string& command, const std::vector<std::string>& arguments, bool solving,
                std::ostream& out, std::ostream& err, Run&& run) {
  Options options;
  CalendarDate date;
  try {
    options = parse_options(command, arguments, solving);
    date = date_of(options.date);
  } catch (const UsageError& e) {
    return usage_error(e, err);
  }
  try {
    std::vector<planning::SavingYears> saving;
    const std::optional<Plan> plan = checked_plan(options, date, err, saving);
    if (!plan) return 1;
    out << run(*plan, options, date, saving) << std::flush;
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

int summary_command(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
  return run_command("summary", arguments, false, out, err,
                     [](const Plan& plan, const Options& options, const CalendarDate& date,
                        const std::vector<planning::SavingYears>& saving) {
                       // The branches of this lambda must return the same type, since its return
                       // type is deduced. Any format other than json or csv was refused by the
                       // parser, so the last line means text.
                       const planning::FamilySummary summary = planning::summarize(plan, date, saving);
                       if (options.format == "json") return planning::summary_json(summary);
                       if (options.format == "csv") return planning::summary_csv(summary);
                       return terminal_lines(planning::summary_text(summary));
                     });
}

int solve_command(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
  return run_command("solve", arguments, true, out, err,
                     [](const Plan& plan, const Options& options, const CalendarDate& date,
                        const std::vector<planning::SavingYears>& saving) {
                       // Members are set by position, so this depends on their order in
                       // SolveOptions. A year that was not given is passed on empty and left to
                       // the solver.
                       const planning::SolveOptions window{options.from_year, options.to_year, saving};
                       std::vector<planning::SolvedDeposit> solved;
                       if (options.child) {
                         // One child's result goes into a list of one, so both cases share the
                         // output code below.
                         solved.push_back(planning::solve_deposit(plan, date.year, *options.child, window));
                       } else {
                         solved = planning::solve_family(plan, date.year, window).children;
                       }
                       // Lets the output tell a whole family from one chosen child, which the list
                       // cannot: a family with a single child also gives one entry.
                       const bool family = !options.child;
                       if (options.format == "json") return planning::solve_json(solved, date, family);
                       return terminal_lines(planning::solve_text(solved, family));
                     });
}

}  // namespace zor::tools
