/*
 * Works out one family's line of figures from its stored plan and keeps finished lines in a map
 * behind one mutex. The cache never computes: find only looks and put stores what it is handed.
 * Failure is an answer too, with null figures and the reason in "error".
 */
#include "web/family_overview.h"

#include <exception>

#include "web/api_error.h"
#include "web/planning_answers.h"

namespace zor::web {

namespace {

PlanJson failed(const std::string& reason) {
  return PlanJson{{"funded_share_percent", nullptr}, {"outcome", nullptr},  {"shortfall", nullptr},
                  {"monthly", nullptr},              {"chance_paid_in_full", nullptr}, {"display", nullptr},
                  {"error", reason}};
}

}  // namespace

PlanJson overview_figures(const PlanJson& stored_plan, const app::OverviewRequest& request) {
  try {
    const CheckedDocument plan = checked_document(stored_plan, request.date, "plan", 422);
    PlanJson out = PlanJson::parse(app::overview(plan.document, plan.checked.plan, request).json());
    out["error"] = nullptr;
    return out;
  } catch (const ApiError& e) {
    // With field "date" and reason "too early" this reads "date: too early"; without a field the
    // reason stands alone.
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
  // Copied while the lock is still held, so a clear in put cannot take the figures from the
  // reader.
  return it->second;
}

void OverviewCache::put(std::int64_t family, std::int64_t revision, const CalendarDate& date,
                        const PlanJson& figures) {
  std::lock_guard lock(mutex_);
  if (figures_.size() >= kMostEntries) figures_.clear();
  figures_[Key{family, revision, date.year, date.month, date.day}] = figures;
}

}  // namespace zor::web
