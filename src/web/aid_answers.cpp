#include "web/aid_answers.h"

#include <nlohmann/json.hpp>

#include "aid/college_costs.h"
#include "planning/aid_estimate.h"
#include "planning/aid_forms.h"
#include "planning/family_summary.h"
#include "planning/named_colleges.h"
#include "planning/number_forms.h"
#include "planning/summary_forms.h"
#include "web/api_error.h"

namespace zor::web {

namespace {

using Json = nlohmann::ordered_json;

Json money(const std::optional<aid::Dollars>& value) { return value ? Json(*value) : Json(nullptr); }

Json college_json(const aid::College& c) {
  return {{"unit_id", c.unit_id},
          {"name", c.name},
          {"city", c.city},
          {"state", c.state},
          {"control", c.control},
          {"predominant_degree", c.predominant_degree},
          {"tuition_in_state", money(c.tuition_in_state)},
          {"tuition_out_of_state", money(c.tuition_out_of_state)},
          {"room_board_on_campus", money(c.room_board_on_campus)},
          {"room_board_off_campus", money(c.room_board_off_campus)},
          {"books_supplies", money(c.books_supplies)}};
}

// What the college's costs come to for each choice it has figures for.
Json choices_json(const std::string& id, const CalendarDate& date) {
  Json out = Json::array();
  for (const bool out_of_state : {false, true}) {
    for (const bool off_campus : {false, true}) {
      try {
        const planning::NamedCollegeCost cost =
            planning::named_college_cost({id, out_of_state, off_campus}, 0, date);
        out.push_back({{"college_residency", out_of_state ? "out_of_state" : "in_state"},
                       {"college_housing", off_campus ? "off_campus" : "on_campus"},
                       {"present_cost", planning::number_value(cost.present_cost)},
                       {"school_years", cost.school_years},
                       {"school_type", cost.school_type->name},
                       {"rise_percent", planning::number_value(cost.school_type->yearly_growth_percent)},
                       {"grown_from", planning::academic_year_text(planning::kCollegeCostsYear)},
                       {"academic_year", cost.academic_year}});
      } catch (const PlanFileError&) {
        // A choice the file has no figure for is left out.
      }
    }
  }
  return out;
}

}  // namespace

std::string colleges_answer(const QueryParameters& parameters, const CalendarDate& date) {
  refuse_unknown_parameters(parameters, {"q", "id", "date"});
  const auto q = parameters.find("q");
  const auto id = parameters.find("id");
  if ((q == parameters.end()) == (id == parameters.end())) {
    throw ApiError(400, "q", "give q (part of a name or city, or a state's code) or id (a College Scorecard id)");
  }
  const std::vector<aid::College>& colleges = aid::scorecard_colleges();
  Json out;
  std::vector<const aid::College*> found;
  if (q != parameters.end()) {
    out["query"] = q->second;
    found = aid::find_colleges(q->second, colleges);
  } else {
    out["id"] = id->second;
    for (const aid::College& c : colleges) {
      if (c.unit_id == id->second) found.push_back(&c);
    }
  }
  out["count"] = found.size();
  out["colleges"] = Json::array();
  for (std::size_t i = 0; i < found.size() && i < kCollegesListed; ++i) {
    Json c = college_json(*found[i]);
    if (id != parameters.end()) c["choices"] = choices_json(found[i]->unit_id, date);
    out["colleges"].push_back(std::move(c));
  }
  return out.dump(2) + "\n";
}

std::string aid_answer(const CheckedDocument& plan, const CalendarDate& date) {
  const std::optional<planning::AidFinances> finances = planning::aid_finances(plan.document);
  if (!finances) return Json{{"finances", false}}.dump(2) + "\n";
  const std::vector<planning::SavingYears> saving = planning::saving_years(plan.document);
  const Plan& resolved = plan.checked.plan;
  const planning::AfterGrants reading = planning::after_expected_grants(*finances, resolved, date, saving);
  Json out;
  out["finances"] = true;
  out["estimate"] = true;
  out["after_expected_grants"] = planning::aid_json_value(reading);
  out["owner_scenario"] = Json::array();
  for (const planning::ChildAid& child : reading.as_written.children) {
    planning::AidFinances other = *finances;
    const auto at = static_cast<std::size_t>(child.child - 1);
    if (other.owners.size() <= at) other.owners.resize(at + 1, planning::AccountOwner::student);
    const planning::AccountOwner flipped = child.owner == planning::AccountOwner::parent
                                               ? planning::AccountOwner::student
                                               : planning::AccountOwner::parent;
    other.owners[at] = flipped;
    const planning::AfterGrants held = planning::after_expected_grants(other, resolved, date, saving);
    Json row;
    row["child"] = child.child;
    row["student_account_owner"] = planning::owner_word(flipped);
    row["total_pell"] = planning::number_value(held.estimate.children[at].total_pell);
    row["total_pell_as_written"] = planning::number_value(reading.estimate.children[at].total_pell);
    if (at < held.summary.children.size()) {
      row["level_deposit"] = planning::deposit_json(held.summary.children[at].figures.level);
    }
    out["owner_scenario"].push_back(std::move(row));
  }
  return out.dump(2) + "\n";
}

}  // namespace zor::web
