#include "web/family_overview.h"

#include <cmath>
#include <exception>

#include "web/api_error.h"
#include "web/planning_answers.h"

namespace zor::web {

namespace {

PlanJson failed(const std::string& reason) {
  return PlanJson{{"funded_share_percent", nullptr}, {"outcome", nullptr},  {"shortfall", nullptr},
                  {"monthly", nullptr},              {"chance_paid_in_full", nullptr}, {"error", reason}};
}

}  // namespace

PlanJson overview_figures(const PlanJson& stored_plan, const CalendarDate& date, int workers) {
  try {
    const CheckedDocument plan = checked_document(stored_plan, date, "plan", 422);
    const PlanJson summary = PlanJson::parse(summary_answer(plan.document, plan.checked.plan, app::SummaryRequest{date, "json"}));
    const PlanJson& family = summary.at("family").at("figures");
    const bool short_of = family.at("outcome") == "shortfall";
    PlanJson out{{"funded_share_percent", family.at("funded_share_percent")}, {"outcome", family.at("outcome")}};
    out["shortfall"] = short_of ? family.at("unpaid_costs") : PlanJson(0.0);
    // The month of the deposit a year that closes it, as the answer's card
    // budgets it (a twelfth, rounded up); nothing when no deposit can.
    const PlanJson& level = family.at("level_deposit");
    out["monthly"] = !short_of ? PlanJson(0.0)
                               : level.at("yearly").is_number()
                                     ? PlanJson(std::ceil(level.at("yearly").get<double>() / 12 - 1e-9))
                                     : PlanJson(nullptr);
    app::RiskRequest asked;
    asked.date = date;
    asked.solve_deposits = false;
    app::RiskRun run = risk_run(plan.document, plan.checked.plan, asked, RiskBounds{});
    run.settings.workers = workers;
    const PlanJson risk = PlanJson::parse(risk_answer(run, date));
    out["chance_paid_in_full"] = risk.at("family").at("chance_paid_in_full");
    out["error"] = nullptr;
    return out;
  } catch (const ApiError& e) {
    return failed((e.field().empty() ? "" : e.field() + ": ") + e.reason());
  } catch (const std::exception& e) {
    return failed(e.what());
  }
}

std::optional<PlanJson> OverviewCache::find(std::int64_t family, std::int64_t revision,
                                            const CalendarDate& date) const {
  std::lock_guard lock(mutex_);
  const auto it = figures_.find(Key{family, revision, date.year, date.month, date.day});
  if (it == figures_.end()) return std::nullopt;
  return it->second;
}

void OverviewCache::put(std::int64_t family, std::int64_t revision, const CalendarDate& date,
                        const PlanJson& figures) {
  std::lock_guard lock(mutex_);
  if (figures_.size() >= kMostEntries) figures_.clear();
  figures_[Key{family, revision, date.year, date.month, date.day}] = figures;
}

}  // namespace zor::web
