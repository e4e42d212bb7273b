#pragma once

// The aid answers through the API, over the application layer's use cases
// (app/aid_cases.h): the named-college search of the built-in College
// Scorecard file (as `zorplan colleges`), and the plan's aid for the
// workbench's Aid section (as `zorplan aid PLAN --format json`).

#include <cstddef>
#include <string>

#include "app/aid_cases.h"
#include "base/calendar_date.h"
#include "web/api_plan.h"
#include "web/planning_answers.h"

namespace zor::web {

// At most this many colleges an answer lists (the count says how many
// were found).
inline constexpr std::size_t kCollegesListed = 12;

// `text` (part of a name or city, a state's code, or both: "springfield,
// MA") or `id` (one college by its Scorecard id, with its costs for each
// choice on `date`); one of the two. 400 names a parameter missing,
// unknown or not taken.
std::string colleges_answer(const QueryParameters& parameters, const CalendarDate& today);

// The plan's aid on the request's date.
std::string aid_answer(const CheckedDocument& plan, const app::PlanAidRequest& request);

}  // namespace zor::web
