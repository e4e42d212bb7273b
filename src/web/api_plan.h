#pragma once

// The plan in the API: a plan document as JSON, with the keys and nesting of
// the TOML plan file ({"family": {...}, "children": [{..., "cost_groups":
// [{...}]}], "settings": {...}}), stored as it was given (a child given by
// age keeps its age; the date resolves it when the plan is used). Every
// document is read by the plan document's own reader and checked by the
// planning layer's checks, the ones `zorplan check` and `zorplan write` use,
// so that the workbench and zorplan refuse and warn alike and name the same
// field paths, every list counted from 1 ("children[1].cost_groups[2].years").

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>
#include <vector>

#include "base/calendar_date.h"
#include "input/plan.h"
#include "app/check_case.h"
#include "planfile/plan_document.h"
#include "planning/plan_checks.h"

namespace zor::web {

// Key order as given, so that a stored document reads as it was written.
using PlanJson = nlohmann::ordered_json;

// Every reading of a plan below refuses a text beyond the plan texts' limits
// (planfile/plan_limits.h: nesting, values, children, cost groups, deposits,
// scenarios) or a JSON text giving a key twice with ApiError(400) at the
// field, whatever the status of the other refusals; the answer names the
// limit ("limit": "scenarios").

// The checks as the API gives them (app/check_case.h): one check's JSON,
// the reader's refusal as an error of kind "unreadable", and {"errors":
// [...], "warnings": [...]}.
using app::check_json;
using app::checks_json;
using app::kUnreadableKind;
using app::reading_error;

// A plan read and checked as of a date, without errors.
struct CheckedDocument {
  PlanDocument document;
  planning::CheckedPlan checked;  // the resolved plan and its warnings
};

// Reads the JSON plan with the plan document's reader and checks it as of
// `date`. A plan that cannot be read or has errors throws ApiError(status):
// its field is `prefix` + "." + the first error's path, its reason that
// error's message (the reader's reason), and the answer lists every error
// and warning ("errors", "warnings").
CheckedDocument checked_document(const PlanJson& plan, CalendarDate date, const std::string& prefix = "plan",
                                 int status = 400);

// The same for a plan text, TOML or JSON (by its first character, as
// `zorplan check` reads a file): the fields are the document's paths (the
// text is the plan), and a TOML reading error says its line and column.
CheckedDocument checked_text(std::string_view text, CalendarDate date, int status);

// The planning layer's checks of a plan text, TOML or JSON (by its first
// character, as `zorplan check` reads a file), as of `date`: a text the
// reader refuses gives that one error.
std::vector<planning::PlanCheck> checks_of_text(std::string_view text, CalendarDate date);

// The stored form of a document read from elsewhere (a TOML plan, record
// files): the plan document's JSON writer, fields left out left out.
PlanJson plan_json_of(const PlanDocument& document);

// Two stored plans the same apart from the family's name on the cover
// (which an export adds): an import of a family already there.
bool same_plan(PlanJson a, PlanJson b);

// A TOML plan text as a stored document. ApiError(400) when the reader
// refuses it: field `prefix` + "." + the path, reason "line L, column C:
// REASON", and the answer's "errors" that one error.
PlanJson plan_json_of_toml(std::string_view text, const std::string& prefix);

// A JSON request body read under the plan texts' limits, a plan standing
// `plan_levels` below its top: ApiError(400) when it is not JSON (at the
// place), gives a key twice (at its path) or passes a limit (naming it).
PlanJson request_json(std::string_view text, int plan_levels);

}  // namespace zor::web
