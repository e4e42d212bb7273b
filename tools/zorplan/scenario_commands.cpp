/*
 * Compares a plan's scenarios, lists the school presets and makes a new sample plan. Comparing
 * goes through a shared step that reads and checks the document; the other two read no plan.
 * Results go to the output stream or a file and messages to the error stream, and the returned
 * number is the exit status.
 */
#include "zorplan/scenario_commands.h"

#include <ostream>
#include <sstream>

#include "base/terminal_text.h"
#include "common/tool_files.h"
#include "app/planning_cases.h"
#include "planning/plan_checks.h"
#include "planning/school_presets.h"
#include "platform/file_replacement.h"
#include "zorplan/plan_commands.h"

namespace zor::tools {

std::optional<PlanDocument> checked_document(const std::string& plan, const CalendarDate& date, std::ostream& err) {
  const std::string name = shown_name(plan);
  PlanDocument document;
  try {
    document = read_plan_document_any(read_text(plan));
  } catch (const PlanFileError& e) {
    err << "zorplan: " << read_error_line(name, e) << "\n";
    return std::nullopt;
  }
  // Only the success of the check counts here: the caller gets the document, because the
  // comparison works from that and not from the checked plan.
  if (!checked_for_use(name, document, date, err)) return std::nullopt;
  return document;
}

int compare_command(const CompareOptions& options, std::ostream& out, std::ostream& err) {
  const app::CompareRequest& request = options.request;
  try {
    const std::optional<PlanDocument> document = checked_document(options.source.plan, request.date, err);
    // The reason is already on `err`; a second message would repeat it.
    if (!document) return 1;
    const std::string form = app::compare(*document, request).form(request.format);
    // Only the text form passes through terminal_lines; other forms go out unchanged, for programs
    // to read.
    out << (request.format == "text" ? terminal_lines(form) : form) << std::flush;
    if (!out) {
      err << "zorplan: cannot write to standard output\n";
      return 1;
    }
  } catch (const std::exception& e) {
    err << "zorplan: " << terminal_text(shown_name(options.source.plan)) << ": "
        << terminal_text(e.what()) << "\n";
    return 1;
  }
  return 0;
}

// There is no handler here, so an exception from building the list reaches the caller.
int presets_command(const PresetsOptions& options, std::ostream& out, std::ostream& err) {
  out << app::presets(options.request).form(options.request.format) << std::flush;
  if (!out) {
    err << "zorplan: cannot write to standard output\n";
    return 1;
  }
  return 0;
}

int new_command(const NewOptions& options, std::ostream& err) {
  try {
    PlanDocument document = sample_document(options.date);
    if (!options.preset.empty()) {
      const planning::SchoolPreset* preset = planning::find_school_preset(options.preset);
      if (!preset) {
        // Thrown as a usage error so that it ends in the handler for bad command lines, not in the
        // general one that returns 1.
        throw UsageError("there is no school-type preset \"" + options.preset +
                         "\" (zorplan presets lists them: " + planning::school_preset_names() + ")");
      }
      // The family's cost inflation is the preset's growth; a child that
      // sets its own keeps it.
      document.family.inflation_rate = preset->yearly_growth_percent;
      for (PlanDocumentChild& child : document.children) planning::apply_school_preset(child, *preset, false, options.date.year);
    }
    // The whole text is made before the destination is looked at, so a failure up to here leaves
    // an existing file untouched.
    const std::string text = write_plan_document(document);
    // No file name and "-" both mean standard output, where --force plays no part.
    if (options.file.empty() || options.file == "-") {
      write_standard_output(text);
      return 0;
    }
    const std::string& file = options.file;
    // A plan already there is kept; a device or FIFO holds none and is
    // written to as it is.
    if (!options.force && output_target(file).kind == OutputTarget::Kind::regular) {
      throw std::runtime_error(file + " exists; it is kept (--force writes over it)");
    }
    replace_file(file, text);
  } catch (const UsageError& e) {
    // This handler has to stay ahead of the general one, which would otherwise report an unknown
    // preset with status 1.
    return usage_error(e, err);
  } catch (const std::exception& e) {
    err << "zorplan: " << terminal_text(e.what()) << "\n";
    return 1;
  }
  return 0;
}

}  // namespace zor::tools
