#include "zorplan/risk_command.h"

#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <stdexcept>

#include "base/calendar_date.h"
#include "base/run_error.h"
#include "base/terminal_text.h"
#include "planfile/plan_document.h"
#include "planning/named_colleges.h"
#include "risk/risk_after_grants.h"
#include "risk/risk_report.h"
#include "risk/risk_settings.h"
#include "zorplan/plan_commands.h"

namespace zor::tools {

int risk_command(const RiskOptions& options, std::ostream& out, std::ostream& err) {
  const CalendarDate& date = options.date;
  const std::string name = options.plan == "-" ? "standard input" : options.plan;
  try {
    PlanDocument document;
    try {
      document = read_plan_document_any(read_text(options.plan));
    } catch (const PlanFileError& e) {
      throw std::runtime_error(name + ": " + e.what());
    }
    // Checked as every command that uses a plan checks it: the warnings
    // said, an error stops the run.
    if (!checked_for_use(shown_name(options.plan), document, date, err)) return 1;
    // Where the target chance comes from, for the warning below: the
    // scenario's [scenarios.risk] table when it sets one.
    std::string target_table = "[risk]";
    if (options.scenario) {
      const PlanRiskSettings* own = nullptr;
      for (const PlanScenario& s : document.scenarios) {
        if (s.name == *options.scenario) own = &s.risk;
      }
      if (own && own->target_chance) target_table = "[scenarios.risk]";
      try {
        document = risk::scenario_document(document, *options.scenario);
      } catch (const PlanFileError& e) {
        throw std::runtime_error(name + ": " + e.what());
      } catch (const risk::UnknownScenario& e) {
        throw std::runtime_error(name + ": " + e.what());
      }
    }
    risk::RiskSettings settings = risk::risk_settings_of(document);
    if (document.risk.target_chance && *document.risk.target_chance > 0 && *document.risk.target_chance < 1 &&
        !options.target) {
      err << "zorplan: " << terminal_text(name) << ": warning: " << target_table << " target_chance "
          << *document.risk.target_chance << " is read as " << *document.risk.target_chance
          << " %; for 90 % write 90\n";
    }
    if (options.paths) settings.paths = *options.paths;
    if (options.seed) settings.market.seed = *options.seed;
    if (options.target) settings.target = *options.target;
    if (options.threads) settings.workers = *options.threads;
    if (options.mode) settings.market.mode = *options.mode;
    if (options.from) settings.deposit_from = *options.from;
    if (options.to) settings.deposit_to = *options.to;
    settings.solve_deposits = options.deposits;
    const Plan plan = resolve_plan(planning::with_named_colleges(document, date), date);
    risk::RiskReport report = risk::run_risk(plan, date, settings);
    report.scenario = options.scenario;
    if (const std::optional<planning::AidFinances> finances = planning::aid_finances(document)) {
      // With the family's finances, the same paths after the expected grants.
      risk::AfterGrantsRisk after = risk::run_risk_after_grants(*finances, plan, date, settings);
      after.report.scenario = options.scenario;
      out << (options.format == "json" ? risk::risk_json_with_aid(report, after)
                                       : terminal_lines(risk::risk_text_with_aid(report, after, name)));
    } else {
      out << (options.format == "json" ? risk::risk_json(report) : terminal_lines(risk::risk_text(report, name)));
    }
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
