/*
 * Compares the scenarios of a plan, lists the school-type presets and writes a new sample plan.
 * The three commands share one parser, which is told the options each of them takes; how many
 * arguments and which formats are allowed is checked by each command itself. Usage errors go
 * through usage_error, and a plan or output that fails gives status 1. checked_document is the
 * shared way from a plan's name to a document that passed its checks, and it has already reported
 * the problem when it returns nothing.
 */
#include "zorplan/scenario_commands.h"

#include <ostream>
#include <sstream>

#include "base/terminal_text.h"
#include "common/tool_files.h"
#include "planning/compare.h"
#include "planning/plan_checks.h"
#include "planning/school_presets.h"
#include "platform/file_replacement.h"
#include "zorplan/plan_commands.h"

namespace zor::tools {

namespace {

// One set of fields for all three commands; those a command does not take keep their defaults,
// because the parser refuses the option. format is stored unchecked, since compare allows csv and
// presets does not.
struct Options {
  std::vector<std::string> positional;
  std::string date;
  std::string format = "text";
  std::string preset;
  bool force = false;
};

// The options a command takes, by name; every other is a usage error.
Options parse_options(const std::string& command, const std::vector<std::string>& args,
                      const std::vector<std::string>& takes) {
  Options out;
  const auto taken = [&](const std::string& option) {
    return std::find(takes.begin(), takes.end(), option) != takes.end();
  };
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    auto value = [&]() -> const std::string& {
      if (i + 1 >= args.size()) throw UsageError(arg + " needs a value");
      return args[++i];
    };
    // Tested ahead of the branches below, so they need not ask which command is running: "--force"
    // given to compare stops here. A lone "-" passes and becomes positional. Values are consumed
    // by value() and do not reach this test, so they may begin with a dash.
    if (arg.size() > 1 && arg[0] == '-' && !taken(arg)) throw UsageError("unknown option " + arg + " for " + command);
    if (arg == "--date") {
      out.date = value();
    } else if (arg == "--format") {
      out.format = value();
    } else if (arg == "--preset") {
      out.preset = value();
    } else if (arg == "--force") {
      out.force = true;
    } else {
      out.positional.push_back(arg);
    }
  }
  return out;
}

}  // namespace

// A PlanFileError and a failed check are reported here and give an empty result. Other exceptions,
// such as those read_text may throw, pass through to the caller, which has to catch them.
std::optional<PlanDocument> checked_document(const std::string& plan, const CalendarDate& date, std::ostream& err) {
  const std::string name = shown_name(plan);
  PlanDocument document;
  try {
    document = read_plan_document_any(read_text(plan));
  } catch (const PlanFileError& e) {
    err << "zorplan: " << read_error_line(name, e) << "\n";
    return std::nullopt;
  }
  if (!checked_for_use(name, document, date, err)) return std::nullopt;
  return document;
}

int compare_command(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
  Options options;
  CalendarDate date;
  try {
    options = parse_options("compare", arguments, {"--date", "--format"});
    if (options.positional.size() != 1) throw UsageError("compare needs one PLAN");
    if (options.format != "text" && options.format != "json" && options.format != "csv") {
      throw UsageError("compare needs --format text, json or csv, not \"" + options.format + "\"");
    }
    date = date_of(options.date);
  } catch (const UsageError& e) {
    return usage_error(e, err);
  }
  try {
    // Called inside the try because it can still throw; the handler below then puts the plan's
    // name before the message. An empty result needs no further message.
    const std::optional<PlanDocument> document = checked_document(options.positional[0], date, err);
    if (!document) return 1;
    const planning::Comparison comparison = planning::compare_scenarios(*document, date);
    if (options.format == "json") {
      out << planning::compare_json(comparison);
    } else if (options.format == "csv") {
      out << planning::compare_csv(comparison);
    } else {
      // Only the text form goes through terminal_lines; JSON and CSV are written as they were
      // built.
      out << terminal_lines(planning::compare_text(comparison));
    }
    // Flushed before the test, since a write error may not show while the text is still in the
    // buffer.
    out << std::flush;
    if (!out) {
      err << "zorplan: cannot write to standard output\n";
      return 1;
    }
  } catch (const std::exception& e) {
    err << "zorplan: " << terminal_text(shown_name(options.positional[0])) << ": "
        << terminal_text(e.what()) << "\n";
    return 1;
  }
  return 0;
}

int presets_command(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
  Options options;
  try {
    options = parse_options("presets", arguments, {"--format"});
    if (!options.positional.empty()) throw UsageError("presets takes no arguments");
    if (options.format != "text" && options.format != "json") {
      throw UsageError("presets needs --format text or json, not \"" + options.format + "\"");
    }
  } catch (const UsageError& e) {
    return usage_error(e, err);
  }
  out << (options.format == "json" ? planning::school_presets_json() : planning::school_presets_text()) << std::flush;
  if (!out) {
    err << "zorplan: cannot write to standard output\n";
    return 1;
  }
  return 0;
}

// Builds the whole plan text in memory before it touches the target, so an unknown preset or a
// failure while making the text leaves an existing file as it was, even with --force.
int new_command(const std::vector<std::string>& arguments, std::ostream& err) {
  Options options;
  try {
    options = parse_options("new", arguments, {"--force", "--preset"});
    if (options.positional.size() > 1) throw UsageError("too many arguments for new");
  } catch (const UsageError& e) {
    return usage_error(e, err);
  }
  try {
    PlanDocument document = sample_document();
    if (!options.preset.empty()) {
      const planning::SchoolPreset* preset = planning::find_school_preset(options.preset);
      if (!preset) {
        // Thrown in the second stage but still a usage error: its handler stands before the one
        // for std::exception, so the command ends through usage_error and not with 1.
        throw UsageError("there is no school-type preset \"" + options.preset +
                         "\" (zorplan presets lists them: " + planning::school_preset_names() + ")");
      }
      // The family's cost inflation is the preset's growth; a child that
      // sets its own keeps it.
      document.family.inflation_rate = preset->yearly_growth_percent;
      // The preset is applied to each child of the sample, after the family's rate is set.
      for (PlanDocumentChild& child : document.children) planning::apply_school_preset(child, *preset, false);
    }
    const std::string text = write_plan_document(document);
    // Standard output needs no check for an existing plan, so this way out comes before the
    // --force test.
    if (options.positional.empty() || options.positional[0] == "-") {
      write_standard_output(text);
      return 0;
    }
    const std::string& file = options.positional[0];
    // A plan already there is kept; a device or FIFO holds none and is
    // written to as it is.
    if (!options.force && output_target(file).kind == OutputTarget::Kind::regular) {
      throw std::runtime_error(file + " exists; it is kept (--force writes over it)");
    }
    replace_file(file, text);
  } catch (const UsageError& e) {
    return usage_error(e, err);
  } catch (const std::exception& e) {
    err << "zorplan: " << terminal_text(e.what()) << "\n";
    return 1;
  }
  return 0;
}

}  // namespace zor::tools
