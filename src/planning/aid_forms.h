#pragma once

// The "after expected grants" reading as text and JSON, written after the
// family summary's own forms only for a plan that gives its finances: per
// child and year the SAI, the Pell Grant and the need on the plan as
// written, and the deposits needed when the expected Pell Grants pay part
// of each year, labelled an estimate with what it rests on.

#include <string>

#include <nlohmann/json.hpp>

#include "planning/aid_estimate.h"

namespace zor::planning {

// at_price: the family summary of the plan as written, whose level deposits
// stand beside those after the grants.
std::string aid_text(const AfterGrants& reading, const FamilySummary& at_price);
nlohmann::ordered_json aid_json_value(const AfterGrants& reading);

// The summary's JSON with the reading under "after_expected_grants".
std::string summary_json_with_aid(const FamilySummary& summary, const AfterGrants& reading);

// The solver's answers on the plan with the expected grants received,
// after the answers at the published price: text, and the JSON of those
// with them under "after_expected_grants".
std::string solve_aid_text(const std::vector<SolvedDeposit>& after, bool family);
std::string solve_json_with_aid(const std::vector<SolvedDeposit>& solved, const std::vector<SolvedDeposit>& after,
                                const CalendarDate& date, bool family);

}  // namespace zor::planning
