/*
 * Reads and writes a Plan by way of a PlanDocument, which a date then resolves when a Plan is
 * wanted.
 */
#include "planfile/plan_toml.h"

namespace zor {

Plan read_plan_toml(std::string_view text, std::optional<CalendarDate> today) {
  const PlanDocument document = read_plan_document(text);
  if (!today && needs_date(document)) {
    for (std::size_t c = 0; c < document.children.size(); ++c) {
      // A child that also gives its start year is passed over, so the error names the first age
      // without one.
      if (document.children[c].age && !document.children[c].school_start_year) {
        const std::string path = "children[" + std::to_string(c + 1) + "].age";
        throw PlanFileError(path, document.place_of(path), "an age needs the plan's date");
      }
    }
    throw PlanFileError("", {}, "saving years need the plan's date (its year is plan year 1)");
  }
  // The empty date is used only when needs_date found nothing that depends on one.
  return resolve_plan(document, today.value_or(CalendarDate{}));
}

std::string write_plan_toml(const Plan& plan) { return write_plan_document(document_of(plan)); }

Plan sample_plan(const CalendarDate& today) { return resolve_plan(sample_document(today), today); }

}  // namespace zor
