/*
 * Runs a plan over uncertain market paths and writes the resulting answer as JSON or text. The
 * plan is read and checked, the request turns it into a run, the run's warnings go to the error
 * stream, and only then is the answer computed and written. Failures at any stage end in the
 * handlers at the bottom, which word the message by the kind of exception and return 1.
 */
#include "zorplan/risk_command.h"

#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <stdexcept>

#include "base/calendar_date.h"
#include "base/run_error.h"
#include "base/terminal_text.h"
#include "app/risk_case.h"
#include "planfile/plan_document.h"
#include "risk/risk_settings.h"
#include "zorplan/plan_commands.h"

namespace zor::tools {

int risk_command(const RiskOptions& options, std::ostream& out, std::ostream& err) {
  const app::RiskRequest& request = options.request;
  const CalendarDate& date = request.date;
  const std::string name = shown_name(options.source.plan);
  try {
    PlanDocument document;
    try {
      document = read_plan_document_any(read_text(options.source.plan));
    } catch (const PlanFileError& e) {
      // The name is put in here because the general handler below prints only the exception's own
      // text.
      throw std::runtime_error(name + ": " + e.what());
    }
    // Checked as every command that uses a plan checks it: the warnings
    // said, an error stops the run.
    const std::optional<planning::CheckedPlan> checked = checked_for_use(name, document, date, err);
    // Nothing more is printed here, since the check has already said on `err` why the plan is
    // refused.
    if (!checked) return 1;
    app::RiskRun run;
    try {
      run = app::risk_run(document, checked->plan, request);
    } catch (const PlanFileError& e) {
      throw std::runtime_error(name + ": " + e.what());
    } catch (const risk::UnknownScenario& e) {
      throw std::runtime_error(name + ": " + e.what());
    }
    for (const std::string& warning : run.warnings) {
      err << "zorplan: " << terminal_text(name) << ": warning: " << warning << "\n";
    }
    const app::RiskAnswer answer = app::risk(run, date);
    out << (request.format == "json" ? answer.json() : terminal_lines(answer.text(name)));
    // Flushed before the test, so that a write failure still waiting in the buffer turns into
    // status 1.
    out.flush();
    if (!out) {
      err << "zorplan: cannot write to standard output\n";
      return 1;
    }
  } catch (const PlanError& e) {
    err << "zorplan: " << terminal_text(name) << ": the plan does not fit the files: "
        << terminal_text(e.what()) << "\n";
    return 1;
  } catch (const RunError& e) {
    // A market path whose balances overflow names itself; anything else is
    // the report program's own refusal of the plan.
    const std::string message = e.what();
    // With a date in 2025, a message starting "market path " follows the plan's name directly; any
    // other gets "the report program would refuse the plan in 2025: " in front.
    err << "zorplan: " << terminal_text(name) << ": "
        << (message.starts_with("market path ") ? std::string()
                                                : "the report program would refuse the plan in " +
                                                      std::to_string(date.year) + ": ")
        << terminal_text(message) << "\n";
    return 1;
  } catch (const std::exception& e) {
    err << "zorplan: " << terminal_text(e.what()) << "\n";
    return 1;
  }
  return 0;
}

}  // namespace zor::tools
