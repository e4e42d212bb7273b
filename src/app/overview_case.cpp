/*
 * Boils a plan down to four family figures: funded share, shortfall, monthly amount to budget and
 * chance of being paid in full. overview takes the first three from the summary case and the
 * chance from a run of the risk case, both on the same date, and the answer's forms only format
 * them. An empty yearly amount means a shortfall that no deposit closes, while a surplus has a
 * yearly amount of 0.
 */
#include "app/overview_case.h"

#include <nlohmann/json.hpp>

#include "app/planning_cases.h"
#include "app/risk_case.h"
#include "app/settings.h"
#include "planning/number_forms.h"

namespace zor::app {

const std::vector<std::string> kOverviewFormats = {"json", "text"};

namespace {

using Json = nlohmann::ordered_json;
using planning::number_value;

// An absent figure becomes null, so it cannot be mistaken for 0.
Json maybe(const std::optional<double>& value) { return value ? Json(number_value(*value)) : Json(nullptr); }

std::optional<double> monthly_of(const OverviewAnswer& a) {
  if (!a.yearly) return std::nullopt;
  return planning::budget_monthly(*a.yearly);
}

// "  Label:  text", the texts in one column.
std::string overview_line(const std::string& label, const std::string& text) {
  std::string out = "  " + label + ":";
  // Pads to column 24 and would also cut there, so a label must stay under 21 characters to keep a
  // blank before its text. "Chance paid in full" has 19 and leaves two.
  out.resize(24, ' ');
  return out + text + "\n";
}

std::string share_shown(const OverviewAnswer& a) {
  return a.funded_share ? planning::share_text(*a.funded_share) : "no school costs";
}

std::string monthly_shown(const OverviewAnswer& a) {
  return a.yearly ? planning::monthly_text(*a.yearly) : "more than a deposit can close";
}

}  // namespace

OverviewRequest overview_request(const NamedSettings& settings, const CalendarDate& today) {
  const AnswerSettings answer = answer_settings(settings, today, kOverviewFormats);
  return {answer.date, answer.format, 0, std::nullopt};
}

std::string OverviewAnswer::json() const {
  Json out;
  out["funded_share_percent"] = maybe(funded_share);
  out["outcome"] = shortfall ? "shortfall" : "surplus";
  out["shortfall"] = number_value(unpaid);
  out["monthly"] = maybe(monthly_of(*this));
  out["chance_paid_in_full"] = chance;
  // The same four figures as ready-made text, beside the plain numbers above.
  out["display"] = Json{{"funded_share_percent", funded_share ? Json(planning::share_text(*funded_share)) : Json(nullptr)},
                        {"shortfall", planning::whole_units(unpaid)},
                        {"monthly", yearly ? Json(planning::monthly_text(*yearly)) : Json(nullptr)},
                        {"chance_paid_in_full", planning::chance_text(chance)}};
  return out.dump(2) + "\n";
}

std::string OverviewAnswer::text() const {
  return overview_line("Funded share", share_shown(*this)) +
         overview_line("Shortfall", planning::whole_units(unpaid)) +
         overview_line("To budget", monthly_shown(*this) + (yearly ? " a month" : "")) +
         overview_line("Chance paid in full", planning::chance_text(chance));
}

std::string OverviewAnswer::form(const std::string& format) const { return format == "text" ? text() : json(); }

OverviewAnswer overview(const PlanDocument& document, const Plan& plan, const OverviewRequest& request) {
  // The app:: is needed because the new variable already hides the function's name in its own
  // initializer.
  const SummaryAnswer summary = app::summary(document, plan, SummaryRequest{request.date, "json"});
  const planning::SummaryFigures& family = summary.summary.family;
  OverviewAnswer out;
  out.funded_share = family.funded_share;
  out.shortfall = family.shortfall();
  out.unpaid = out.shortfall ? family.unpaid_costs : 0;
  // A surplus gets 0 and not an empty value, which is kept for a shortfall beyond any deposit.
  out.yearly = out.shortfall ? family.level.yearly : std::optional<double>(0.0);

  RiskRequest asked;
  asked.date = request.date;
  // Only the chance is read from this run, so solving for deposits is left off.
  asked.solve_deposits = false;
  // Zero keeps the risk request's own default thread setting.
  if (request.threads > 0) asked.threads = request.threads;
  const RiskRun run = risk_run(document, plan, asked, request.most_paths);
  out.chance = risk(run, request.date).report.family.chance;
  return out;
}

}  // namespace zor::app
