#pragma once

// The aid answers through the API: the named-college search of the
// built-in College Scorecard file (as `zorplan colleges`), and the plan's
// aid estimate for the workbench's Aid section: the reading after the
// expected grants (as `zorplan summary` gives it under
// "after_expected_grants") and, child by child, the same reading with that
// child's student account held the other way (the owner scenario).

#include <string>

#include "base/calendar_date.h"
#include "web/api_plan.h"
#include "web/planning_answers.h"

namespace zor::web {

// At most this many colleges an answer lists (the count says how many
// were found).
inline constexpr std::size_t kCollegesListed = 12;

// `q`: part of a name or city, a state's code, or both ("springfield,
// MA"); `id`: one college by its Scorecard id, with what its costs come to
// for each choice on `date` (the date's academic year). One of the two;
// {"query", "count", "colleges": [{"unit_id", "name", "city", "state",
// "control", "predominant_degree", "tuition_in_state",
// "tuition_out_of_state", "room_board_on_campus", "room_board_off_campus",
// "books_supplies"}]}. 400 names a parameter missing or unknown.
std::string colleges_answer(const QueryParameters& parameters, const CalendarDate& date);

// {"finances": false} for a plan without [family.finances]; else
// {"finances": true, "estimate": true, "after_expected_grants": {...},
// "owner_scenario": [{"child", "student_account_owner" (the other owner),
// "total_pell", "total_pell_as_written", "level_deposit"}]}.
std::string aid_answer(const CheckedDocument& plan, const CalendarDate& date);

}  // namespace zor::web
