#include "app/aid_cases.h"

#include <nlohmann/json.hpp>

#include <iomanip>
#include <istream>
#include <map>
#include <sstream>

#include "app/settings.h"
#include "base/terminal_text.h"
#include "planning/aid_forms.h"
#include "planning/family_summary.h"
#include "planning/number_forms.h"
#include "planning/summary_forms.h"

namespace zor::app {

const std::vector<std::string> kAidFormats = {"text", "json"};

namespace {

using Json = nlohmann::ordered_json;

std::string formula_text(const RecordAnswer& a) {
  if (!a.result || !a.result->formula_used) return "";
  return std::string(1, static_cast<char>(a.result->formula));
}

Json record_json(const RecordAnswer& a) {
  Json j;
  j["line"] = a.line;
  const std::string formula = formula_text(a);
  j["formula"] = formula.empty() ? Json() : Json(formula);
  const bool official = a.result && a.application.state == aid::ApplicationState::complete;
  j["sai"] = official ? Json(a.result->sai) : Json();
  if (a.application.state == aid::ApplicationState::provisional && a.result) j["provisional_sai"] = a.result->sai;
  if (!a.application.reason.empty()) j["reason"] = a.application.reason;
  if (a.result) {
    j["max_pell_indicator"] = static_cast<int>(a.result->max_pell);
    j["minimum_pell_indicator"] = a.result->min_pell;
    Json fields = Json::object();
    for (const aid::SaiFigure& f : a.result->figures) fields[std::string(f.path)] = f.value;
    j["fields"] = fields;
  }
  if (a.pell) j["pell_grant"] = {{"award", a.pell->award}, {"basis", aid::pell_basis_text(a.pell->basis)}};
  return j;
}

std::string record_text(const RecordAnswer& a) {
  std::ostringstream out;
  out << "line " << a.line << ": ";
  const std::string formula = formula_text(a);
  if (!a.result) {
    out << "no SAI: " << a.application.reason << "\n";
    return out.str();
  }
  out << (formula.empty() ? "no formula (maximum Pell)" : "formula " + formula);
  if (a.application.state == aid::ApplicationState::provisional) {
    out << ", provisional SAI " << a.result->sai << " (" << a.application.reason << ")";
  } else {
    out << ", SAI " << a.result->sai;
  }
  out << ", Max Pell indicator " << static_cast<int>(a.result->max_pell) << ", Minimum Pell indicator "
      << a.result->min_pell << "\n";
  for (const aid::SaiFigure& f : a.result->figures) {
    out << "  " << std::left << std::setw(84) << f.path << std::right << std::setw(10) << f.value << "\n";
  }
  if (a.pell) out << "  Pell Grant " << a.pell->award << " (" << aid::pell_basis_text(a.pell->basis) << ")\n";
  return out.str();
}

Json money_json(const std::optional<aid::Dollars>& value) { return value ? Json(*value) : Json(); }

std::string money_text(const std::optional<aid::Dollars>& value) {
  return value ? std::to_string(*value) : std::string("n/a");
}

}  // namespace

AidRequest aid_request(const NamedSettings& settings) {
  AidRequest request;
  request.format = choice_in(settings, "format", kAidFormats, kAidFormats.front());
  request.cost = settings.read("cost", [](std::string_view text) { return whole_setting("cost", text, 1, 10000000); });
  return request;
}

AidAnswer student_aid(std::istream& isir, const AidRequest& request) {
  const aid::AwardYear& year = aid::award_year_2026_27();
  AidAnswer answer;
  std::vector<RecordAnswer>& answers = answer.records;
  std::size_t number = 0;
  try {
    for (std::string line; std::getline(isir, line);) {
      ++number;
      if (!line.empty() && line.back() == '\r') line.pop_back();
      RecordAnswer a;
      a.line = number;
      try {
        a.application = aid::read_application(aid::IsirRecord(aid::record_layout_2026_27(), line));
      } catch (const aid::IsirError& e) {
        // One unreadable record is that record's answer, not the file's end.
        a.application.state = aid::ApplicationState::rejected;
        a.application.reason = std::string("the record cannot be read: ") + e.what();
      }
      if (a.application.state == aid::ApplicationState::complete ||
          a.application.state == aid::ApplicationState::provisional) {
        a.result = aid::student_aid_index(a.application.inputs, year);
        if (request.cost) a.pell = aid::pell_grant(*a.result, *request.cost, year);
      }
      answers.push_back(std::move(a));
    }
  } catch (const std::exception& e) {
    throw AidFileError(number, e.what());
  }
  return answer;
}

std::string AidAnswer::json() const {
  Json all = Json::array();
  for (const RecordAnswer& a : records) all.push_back(record_json(a));
  return all.dump(2) + "\n";
}

std::string AidAnswer::text() const {
  const aid::AwardYear& year = aid::award_year_2026_27();
  std::ostringstream out;
  std::map<std::string, int> counts;
  for (const RecordAnswer& a : records) {
    out << record_text(a);
    const std::string formula = formula_text(a);
    if (!a.result) {
      ++counts["no SAI"];
    } else if (a.application.state == aid::ApplicationState::provisional) {
      ++counts["provisional"];
    } else {
      ++counts[formula.empty() ? "maximum Pell" : "formula " + formula];
    }
  }
  out << "\n" << records.size() << " records:";
  for (const auto& [kind, count] : counts) out << " " << kind << " " << count << ";";
  out << " award year " << year.name << "\n";
  return out.str();
}

std::string AidAnswer::form(const std::string& format) const { return format == "json" ? json() : text(); }

CollegesRequest colleges_request(const NamedSettings& settings, const CalendarDate& today) {
  CollegesRequest request;
  request.text = settings.text("text");
  request.id = settings.text("id");
  if (request.text && request.id) throw SettingError("id", "a College Scorecard id without a text to search, not both");
  request.date = date_in(settings, today);
  request.format = choice_in(settings, "format", kAidFormats, kAidFormats.front());
  return request;
}

CollegesAnswer colleges(const CollegesRequest& request, std::optional<std::size_t> most_listed) {
  const std::vector<aid::College>& all = aid::scorecard_colleges();
  std::vector<const aid::College*> found;
  if (request.id) {
    for (const aid::College& c : all) {
      if (c.unit_id == *request.id) found.push_back(&c);
    }
  } else {
    found = aid::find_colleges(request.text.value_or(""), all);
  }
  CollegesAnswer answer{request, found.size(), {}};
  for (std::size_t i = 0; i < found.size() && (!most_listed || i < *most_listed); ++i) {
    FoundCollege& listed = answer.listed.emplace_back(FoundCollege{found[i], {}});
    if (!request.id) continue;
    for (const bool out_of_state : {false, true}) {
      for (const bool off_campus : {false, true}) {
        try {
          listed.choices.push_back({out_of_state, off_campus,
                                    planning::named_college_cost({found[i]->unit_id, out_of_state, off_campus}, 0,
                                                                 request.date)});
        } catch (const PlanFileError&) {
          // A choice the file has no figure for is left out.
        }
      }
    }
  }
  return answer;
}

namespace {

Json money_display(const std::optional<aid::Dollars>& value) {
  return value ? Json(planning::whole_units(static_cast<double>(*value))) : Json();
}

Json choice_json(const CollegeChoiceCost& choice) {
  const planning::NamedCollegeCost& cost = choice.cost;
  return {{"college_residency", choice.out_of_state ? "out_of_state" : "in_state"},
          {"college_housing", choice.off_campus ? "off_campus" : "on_campus"},
          {"present_cost", planning::number_value(cost.present_cost)},
          {"school_years", cost.school_years},
          {"school_type", cost.school_type->name},
          {"rise_percent", planning::number_value(cost.school_type->yearly_growth_percent)},
          {"grown_from", planning::academic_year_text(planning::kCollegeCostsYear)},
          {"academic_year", cost.academic_year},
          {"display",
           {{"present_cost", planning::whole_units(cost.present_cost)},
            {"rise_percent", planning::percent_text(cost.school_type->yearly_growth_percent)},
            {"academic_year", planning::academic_year_text(cost.academic_year)}}}};
}

// A college's figures with their texts; asked by id, its costs for each choice too.
Json college_json(const FoundCollege& found, bool by_id) {
  const aid::College& c = *found.college;
  Json bands = Json::array();
  for (const aid::NetPriceBand& b : c.net_price_by_income) {
    bands.push_back({{"income", b.label}, {"net_price", money_json(b.net_price)}, {"display", money_display(b.net_price)}});
  }
  Json out = {{"unit_id", c.unit_id},
              {"name", c.name},
              {"city", c.city},
              {"state", c.state},
              {"control", c.control},
              {"predominant_degree", c.predominant_degree},
              {"tuition_in_state", money_json(c.tuition_in_state)},
              {"tuition_out_of_state", money_json(c.tuition_out_of_state)},
              {"room_board_on_campus", money_json(c.room_board_on_campus)},
              {"room_board_off_campus", money_json(c.room_board_off_campus)},
              {"books_supplies", money_json(c.books_supplies)},
              {"costs_year", aid::kCostsReferenceYear},
              {"cost_of_attendance", money_json(c.cost_of_attendance)},
              {"average_net_price", money_json(c.average_net_price)},
              {"net_price_by_income", bands},
              {"net_price_year", aid::kNetPriceReferenceYear},
              {"display",
               {{"tuition_in_state", money_display(c.tuition_in_state)},
                {"tuition_out_of_state", money_display(c.tuition_out_of_state)},
                {"room_board_on_campus", money_display(c.room_board_on_campus)},
                {"room_board_off_campus", money_display(c.room_board_off_campus)},
                {"books_supplies", money_display(c.books_supplies)},
                {"cost_of_attendance", money_display(c.cost_of_attendance)},
                {"average_net_price", money_display(c.average_net_price)}}}};
  if (by_id) {
    out["choices"] = Json::array();
    for (const CollegeChoiceCost& choice : found.choices) out["choices"].push_back(choice_json(choice));
  }
  return out;
}

}  // namespace

std::string CollegesAnswer::json() const {
  Json out;
  if (request.id) {
    out["id"] = *request.id;
  } else {
    out["text"] = request.text.value_or("");
  }
  out["count"] = count;
  out["colleges"] = Json::array();
  for (const FoundCollege& found : listed) {
    out["colleges"].push_back(college_json(found, request.id.has_value()));
  }
  return out.dump(2) + "\n";
}

std::string CollegesAnswer::text() const {
  std::ostringstream out;
  for (const FoundCollege& found : listed) {
    const aid::College* c = found.college;
    // The id as a child's plan names the college.
    out << terminal_text(c->name) << ", " << terminal_text(c->city) << ", " << c->state << "  college = \""
        << terminal_text(c->unit_id) << "\"\n"
        << "  tuition and fees in-state " << money_text(c->tuition_in_state) << ", out-of-state "
        << money_text(c->tuition_out_of_state) << "; room and board on campus " << money_text(c->room_board_on_campus)
        << ", off campus " << money_text(c->room_board_off_campus) << "; books and supplies "
        << money_text(c->books_supplies) << " (" << aid::kCostsReferenceYear << ")\n"
        << "  cost of attendance " << money_text(c->cost_of_attendance) << "; average net price "
        << money_text(c->average_net_price) << "; by family income:";
    for (const aid::NetPriceBand& b : c->net_price_by_income) out << " " << b.label << " " << money_text(b.net_price) << ";";
    out << " (" << aid::kNetPriceReferenceYear << ")\n";
    for (const CollegeChoiceCost& choice : found.choices) {
      const planning::NamedCollegeCost& cost = choice.cost;
      out << "  " << (choice.out_of_state ? "out-of-state" : "in-state") << ", "
          << (choice.off_campus ? "off" : "on") << " campus: " << planning::whole_units(cost.present_cost)
          << " a school year in " << planning::academic_year_text(cost.academic_year) << " (grown "
          << planning::percent_text(cost.school_type->yearly_growth_percent) << " a year, the rise of "
          << cost.school_type->name << " schools), " << cost.school_years << " years\n";
    }
  }
  out << count << (count == 1 ? " institution" : " institutions") << " (College Scorecard)";
  if (listed.size() < count) out << ", the first " << listed.size() << " listed";
  out << "\n";
  return out.str();
}

std::string CollegesAnswer::form(const std::string& format) const { return format == "json" ? json() : text(); }

// --- the plan's aid ------------------------------------------------------

PlanAidRequest plan_aid_request(const NamedSettings& settings, const CalendarDate& today) {
  return {date_in(settings, today), choice_in(settings, "format", kAidFormats, kAidFormats.front())};
}

PlanAidAnswer plan_aid(const PlanDocument& document, const Plan& plan, const PlanAidRequest& request) {
  PlanAidAnswer answer;
  const std::optional<planning::AidFinances> finances = planning::aid_finances(document);
  if (!finances) return answer;
  const std::vector<planning::SavingYears> saving = planning::saving_years(document);
  answer.at_price = planning::summarize(plan, request.date, saving);
  answer.reading = planning::after_expected_grants(*finances, plan, request.date, saving);
  const planning::AfterGrants& reading = *answer.reading;
  for (const planning::ChildAid& child : reading.as_written.children) {
    planning::AidFinances other = *finances;
    const auto at = static_cast<std::size_t>(child.child - 1);
    if (other.owners.size() <= at) other.owners.resize(at + 1, planning::AccountOwner::student);
    const planning::AccountOwner flipped = child.owner == planning::AccountOwner::parent
                                               ? planning::AccountOwner::student
                                               : planning::AccountOwner::parent;
    other.owners[at] = flipped;
    const planning::AfterGrants held = planning::after_expected_grants(other, plan, request.date, saving);
    OwnerScenario row{child.child, flipped, held.estimate.children[at].total_pell,
                      reading.estimate.children[at].total_pell, std::nullopt};
    if (at < held.summary.children.size()) row.level = held.summary.children[at].figures.level;
    answer.owner_scenario.push_back(row);
  }
  return answer;
}

std::string PlanAidAnswer::json() const {
  if (!reading) return Json{{"finances", false}}.dump(2) + "\n";
  Json out;
  out["finances"] = true;
  out["estimate"] = true;
  out["after_expected_grants"] = planning::aid_json_value(*reading);
  out["owner_scenario"] = Json::array();
  for (const OwnerScenario& s : owner_scenario) {
    Json row;
    row["child"] = s.child;
    row["student_account_owner"] = planning::owner_word(s.held);
    row["total_pell"] = planning::number_value(s.total_pell);
    row["total_pell_as_written"] = planning::number_value(s.total_pell_as_written);
    if (s.level) row["level_deposit"] = planning::deposit_json(*s.level);
    row["display"] = {{"total_pell", planning::whole_units(s.total_pell)},
                      {"total_pell_as_written", planning::whole_units(s.total_pell_as_written)},
                      {"difference", planning::signed_units(planning::number_value(s.total_pell) -
                                                            planning::number_value(s.total_pell_as_written))}};
    out["owner_scenario"].push_back(std::move(row));
  }
  return out.dump(2) + "\n";
}

std::string PlanAidAnswer::text() const {
  if (!reading) return "The plan gives no [family.finances]: no aid estimate.\n";
  std::string out = planning::aid_text(*reading, at_price);
  out += "\nThe student account held the other way (the owner scenario)\n";
  for (const OwnerScenario& s : owner_scenario) {
    const planning::ChildAid& child = reading->as_written.children[static_cast<std::size_t>(s.child - 1)];
    std::string line = planning::child_name_text(child.name, s.child) + ": " +
                       (s.held == planning::AccountOwner::parent ? "held by the parents" : "in the student's name") +
                       ", Pell Grants " + planning::whole_units(s.total_pell) + " in all (" +
                       planning::signed_units(planning::number_value(s.total_pell) -
                                              planning::number_value(s.total_pell_as_written)) +
                       ")";
    if (s.level && s.level->yearly) {
      line += "; " + planning::whole_units(*s.level->yearly) + " a year " +
              planning::years_text(s.level->window.from_year, s.level->window.to_year, "-");
    }
    out += "  " + line + "\n";
  }
  return out;
}

std::string PlanAidAnswer::form(const std::string& format) const { return format == "json" ? json() : text(); }

}  // namespace zor::app
