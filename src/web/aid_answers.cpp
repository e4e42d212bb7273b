/*
 * Turns API requests into calls of the application layer and returns their JSON text; the college
 * search vets its query parameters first, while the aid answer takes a plan that is already
 * checked.
 */
#include "web/aid_answers.h"

#include "web/api_error.h"

namespace zor::web {

std::string colleges_answer(const QueryParameters& parameters, const CalendarDate& today) {
  refuse_unknown_parameters(parameters, {"text", "id", "date"});
  const app::CollegesRequest request = api_request(parameters, today, app::colleges_request);
  if (!request.text && !request.id) {
    throw ApiError(400, "text", "give text (part of a name or city, or a state's code) or id (a College Scorecard id)");
  }
  return app::colleges(request, kCollegesListed).json();
}

std::string aid_answer(const CheckedDocument& plan, const app::PlanAidRequest& request) {
  return app::plan_aid(plan.document, plan.checked.plan, request).json();
}

}  // namespace zor::web
