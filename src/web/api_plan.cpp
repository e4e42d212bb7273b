#include "web/api_plan.h"

#include "planfile/plan_limits.h"
#include "web/api_error.h"

namespace zor::web {

using app::place_text;

namespace {

// "plan" and "children[1]" give "plan.children[1]"; if either part is empty the other stands
// alone, without a stray dot.
std::string field_of(const std::string& prefix, const std::string& path) {
  if (path.empty()) return prefix;
  return prefix.empty() ? path : prefix + "." + path;
}

// A text beyond the limits of a plan text, or a JSON text that gives a key
// twice, is the request's fault whatever the plan is for: every reading of a
// plan goes through here, so that each endpoint answers it alike, 400 at the
// field with the limit named ("limit": "scenarios").
template <class Read>
auto within_limits(const std::string& prefix, Read read) {
  try {
    return read();
  } catch (const PlanLimitError& e) {
    throw ApiError(400, field_of(prefix, e.path()), place_text({e.line(), e.column()}) + e.reason(),
                   PlanJson{{"limit", e.limit()}});
  } catch (const RepeatedKeyError& e) {
    throw ApiError(400, field_of(prefix, e.path()), e.reason());
  }
}

}  // namespace

namespace {

// The document checked as of the date; the first error (errors come first)
// refuses it.
CheckedDocument checked(PlanDocument document, CalendarDate date, const std::string& prefix, int status) {
  CheckedDocument out;
  out.document = std::move(document);
  // The check must read out.document, since the parameter has just been moved from.
  out.checked = planning::check_plan(out.document, date);
  // The first error sets the field and reason, but the answer carries the whole list. Warnings
  // alone let the document through.
  for (const planning::PlanCheck& check : out.checked.checks) {
    if (check.level != planning::CheckLevel::error) continue;
    throw ApiError(status, field_of(prefix, check.path), check.message, checks_json(out.checked.checks));
  }
  return out;
}

}  // namespace

CheckedDocument checked_document(const PlanJson& plan, CalendarDate date, const std::string& prefix, int status) {
  PlanDocument document;
  try {
    document = within_limits(prefix, [&] { return read_plan_document_json(plan.dump()); });
  } catch (const PlanFileError& e) {
    throw ApiError(status, field_of(prefix, e.path()), e.reason(), checks_json({reading_error(e)}));
  }
  return checked(std::move(document), date, prefix, status);
}

CheckedDocument checked_text(std::string_view text, CalendarDate date, int status) {
  PlanDocument document;
  try {
    document = within_limits("", [&] { return read_plan_document_any(text); });
  } catch (const PlanFileError& e) {
    throw ApiError(status, e.path(), place_text({e.line(), e.column()}) + e.reason(), checks_json({reading_error(e)}));
  }
  return checked(std::move(document), date, "", status);
}

std::vector<planning::PlanCheck> checks_of_text(std::string_view text, CalendarDate date) {
  PlanDocument document;
  try {
    document = within_limits("", [&] { return read_plan_document_any(text); });
  } catch (const PlanFileError& e) {
    return {reading_error(e)};
  }
  return app::check(document, {date, false}).checked.checks;
}

// Parsing the writer's text into ordered JSON keeps the keys in the writer's order.
PlanJson plan_json_of(const PlanDocument& document) { return PlanJson::parse(write_plan_document_json(document)); }

PlanJson plan_json_of_toml(std::string_view text, const std::string& prefix) {
  try {
    return plan_json_of(within_limits(prefix, [&] { return read_plan_document(text); }));
  } catch (const PlanFileError& e) {
    throw ApiError(400, field_of(prefix, e.path()), place_text({e.line(), e.column()}) + e.reason(),
                   checks_json({reading_error(e)}));
  }
}

PlanJson request_json(std::string_view text, int plan_levels) {
  try {
    return within_limits("", [&] { return planfile::json_within_limits(text, plan_levels); });
  } catch (const PlanFileError& e) {
    throw ApiError(400, e.path(), "the body is not JSON: " + place_text({e.line(), e.column()}) + e.reason());
  }
}

bool same_plan(PlanJson a, PlanJson b) {
  for (PlanJson* plan : {&a, &b}) {
    const auto client = plan->find("client");
    if (client == plan->end() || !client->is_object()) continue;
    client->erase("family_name");
    if (client->empty()) plan->erase("client");
  }
  return a == b;
}

}  // namespace zor::web
