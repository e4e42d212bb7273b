/*
 * Runs a plan over market paths and writes the resulting figures as text or JSON. The work has two
 * stages, each with its own try block: the command line and the date are read first and fail
 * through usage_error, then reading, checking, running and writing the plan fail with status 1. In
 * the second stage the settings are layered: the document's own, with the chosen scenario written
 * into it, and over them the options that were given. The order matters, since a later layer
 * replaces an earlier one.
 */
#include "zorplan/risk_command.h"

#include <charconv>
#include <ctime>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <stdexcept>

#include "base/calendar_date.h"
#include "base/run_error.h"
#include "base/terminal_text.h"
#include "planfile/plan_document.h"
#include "risk/risk_report.h"
#include "risk/risk_settings.h"
#include "zorplan/plan_commands.h"

namespace zor::tools {

namespace {

// The optional fields stay empty when their option is absent. That is how risk_command tells "not
// given" from a real value such as seed 0 and leaves the plan's own setting alone.
struct Options {
  std::string plan;
  std::optional<std::uint64_t> paths;
  std::optional<std::uint64_t> seed;
  std::optional<double> target;
  std::string format = "text";
  std::string date;
  std::optional<int> threads;
  std::optional<risk::MarketMode> mode;
  std::optional<int> from;
  std::optional<int> to;
  std::optional<std::string> scenario;
  bool deposits = true;
};

// from_chars skips no spaces and stops at the first character that does not belong, so the end
// test turns away "12x" and "1e6". A number too large for T comes back as an error instead of
// wrapping, and so does an empty text. Both limits are inclusive: --threads takes 0 and 256, but
// not 257.
template <class T>
T whole_of(const std::string& option, const std::string& text, T lowest, T highest) {
  T value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value < lowest || value > highest) {
    throw UsageError(option + " needs a whole number from " + std::to_string(lowest) + " to " +
                     std::to_string(highest) + ", not \"" + text + "\"");
  }
  return value;
}

// A chance as a fraction (0.9) or in percent with its sign (90%).
double chance_of(const std::string& text) {
  // The sign decides the scale: "90%" loses its last character, reads as 90 and becomes 0.9, while
  // a bare "90" stays 90 and is refused. The range is tested after the division, so "100%" fails
  // just as "1" does. The test is written to be true for good values, so a nan fails it too.
  const bool percent = !text.empty() && text.back() == '%';
  const std::string number = percent ? text.substr(0, text.size() - 1) : text;
  double value = 0;
  const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
  if (error == std::errc() && end == number.data() + number.size()) {
    if (percent) value /= 100;
    if (value > 0 && value < 1) return value;
  }
  throw UsageError("--target needs a chance above 0 and below 1, such as 0.9 (or 90%), not \"" + text + "\"");
}

Options parse_options(const std::vector<std::string>& args) {
  Options out;
  bool have_plan = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Steps i onto the value, so the loop does not take it for an option: "--scenario -x" gives
    // the name "-x". arg refers to the option's own element and still names it after the step.
    auto value = [&]() -> const std::string& {
      if (i + 1 >= args.size()) throw UsageError(arg + " needs a value");
      return args[++i];
    };
    if (arg == "--paths") {
      out.paths = whole_of<std::uint64_t>(arg, value(), 1, 100000000);
    } else if (arg == "--seed") {
      out.seed = whole_of<std::uint64_t>(arg, value(), 0, UINT64_MAX);
    } else if (arg == "--target") {
      out.target = chance_of(value());
    } else if (arg == "--format") {
      out.format = value();
      if (out.format != "text" && out.format != "json") throw UsageError("--format needs text or json");
    } else if (arg == "--date") {
      out.date = value();
    } else if (arg == "--threads") {
      out.threads = whole_of<int>(arg, value(), 0, 256);
    } else if (arg == "--mode") {
      const std::string& mode = value();
      if (mode == "lognormal") {
        out.mode = risk::MarketMode::lognormal;
      } else if (mode == "historical") {
        out.mode = risk::MarketMode::historical;
      } else {
        throw UsageError("--mode needs lognormal or historical");
      }
    } else if (arg == "--from") {
      out.from = whole_of<int>(arg, value(), 1, 9999);
    } else if (arg == "--to") {
      out.to = whole_of<int>(arg, value(), 1, 9999);
    } else if (arg == "--scenario") {
      out.scenario = value();
    } else if (arg == "--no-deposits") {
      out.deposits = false;
    } else if (arg.size() > 1 && arg[0] == '-') {
      // A lone "-" is too short for this branch and goes on to become the PLAN.
      throw UsageError("unknown option " + arg);
    } else if (have_plan) {
      throw UsageError("too many arguments for risk");
    } else {
      out.plan = arg;
      have_plan = true;
    }
  }
  if (!have_plan) throw UsageError("risk needs a PLAN");
  return out;
}

}  // namespace

int risk_command(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
  Options options;
  CalendarDate date;
  try {
    options = parse_options(arguments);
    // Inside this try so that a UsageError about the date also counts as a bad command line,
    // before the plan is opened.
    date = date_of(options.date);
  } catch (const UsageError& e) {
    return usage_error(e, err);
  }
  const std::string name = options.plan == "-" ? "standard input" : options.plan;
  try {
    PlanDocument document;
    try {
      document = read_plan_document_any(read_text(options.plan));
    } catch (const PlanFileError& e) {
      // The last handler prints the message alone, so the plan's name has to go into it here.
      throw std::runtime_error(name + ": " + e.what());
    }
    // Checked as every command that uses a plan checks it: the warnings
    // said, an error stops the run.
    if (!checked_for_use(shown_name(options.plan), document, date, err)) return 1;
    // Where the target chance comes from, for the warning below: the
    // scenario's [scenarios.risk] table when it sets one.
    std::string target_table = "[risk]";
    if (options.scenario) {
      // Points into document.scenarios, so it must be used before the assignment to document
      // below, which replaces that list. When a name occurs twice the last one counts; an unknown
      // name leaves it null.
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
    // The plan file gives the chance in percent, unlike --target: 0.9 there means 0.9 %. The run
    // goes on with the value as read. With --target the plan's figure is not used, so the warning
    // is left out.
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
    // Set in every run, unlike the settings above: true unless --no-deposits was given.
    settings.solve_deposits = options.deposits;
    risk::RiskReport report = risk::run_risk(resolve_plan(document, date), date, settings);
    report.scenario = options.scenario;
    out << (options.format == "json" ? risk::risk_json(report) : terminal_lines(risk::risk_text(report, name)));
    // Forces buffered output out now, so that a failed write shows in the stream's state and
    // becomes status 1.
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
    // A message starting "market path " is printed as it is; any other gets the year in front,
    // such as "the report program would refuse the plan in 2025: ".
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
