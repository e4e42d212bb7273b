/*
 * Replaces a child's cost groups with costs worked out from the college its plan names. The plan's
 * choices are read first, then the college is looked up by id, its figures are added up and grown
 * to the academic year of the given date, and the result is written into the child's first cost
 * group. The net price is a separate estimate that starts from a finished cost, whose college,
 * growth rate and academic year it reuses. A college that cannot be used raises a PlanFileError,
 * which the caller may choose to collect instead.
 */
#include "planning/named_colleges.h"

#include <cmath>

#include "planning/number_forms.h"

namespace zor::planning {

namespace {

constexpr int kPublic = 1;
constexpr int kAssociates = 2;  // PREDDEG: mostly associate's degrees

// The school type whose yearly growth a college's figures rise by.
const SchoolPreset& school_type_of(const aid::College& college, bool out_of_state) {
  // Every control value other than public keeps this type. Among public colleges the degree is
  // tested before residency, so an out-of-state student at a two-year college pays out-of-state
  // tuition but gets the two-year growth.
  const char* type = "private-nonprofit-four-year";
  if (college.control == kPublic) {
    type = college.predominant_degree == kAssociates ? "public-two-year"
           : out_of_state                            ? "public-four-year-out-of-state"
                                                     : "public-four-year-in-state";
  }
  const SchoolPreset* preset = find_school_preset(type);
  // A missing preset is a mistake in the program, not in the plan, so it is a logic_error, which
  // with_named_colleges does not collect.
  if (!preset) throw std::logic_error(std::string("no school-type preset ") + type);
  return *preset;
}

// Whole dollars; above what a cost group's amount keeps in whole dollars,
// the nearest thousand.
double cost_group_amount(double amount) {
  // The rounded amount is tested, so 99,999.4 stays 99,999 while 99,999.6 goes on to the thousands
  // and gives 100,000. An amount of 123,456 gives 123,000.
  if (std::round(amount) <= 99999) return std::round(amount);
  return std::round(amount / 1000) * 1000;
}

// Null when no college has the id. The pointer is to an entry of the college list and is passed on
// in NamedCollegeCost, so the list must outlive that result.
const aid::College* college_of_id(const std::string& id) {
  for (const aid::College& college : aid::scorecard_colleges()) {
    if (college.unit_id == id) return &college;
  }
  return nullptr;
}

}  // namespace

std::string academic_year_text(int first) {
  // The remainder and the leading zero keep the second year at two digits: 2008 gives 2008-09, and
  // 2099 gives 2099-00.
  const int next = (first + 1) % 100;
  return std::to_string(first) + "-" + (next < 10 ? "0" : "") + std::to_string(next);
}

int academic_year_of(const CalendarDate& date) { return date.month >= 7 ? date.year : date.year - 1; }

std::optional<CollegeChoice> college_choice(const PlanDocumentChild& child) {
  if (!child.college) return std::nullopt;
  // An unset choice never equals the text, so a child that states neither counts as in-state and
  // on campus.
  return CollegeChoice{*child.college, child.college_residency == std::optional<std::string>("out_of_state"),
                       child.college_housing == std::optional<std::string>("off_campus")};
}

NamedCollegeCost named_college_cost(const CollegeChoice& choice, std::size_t c, const CalendarDate& today) {
  const std::string path = "children[" + std::to_string(c + 1) + "].college";
  const std::string& id = choice.unit_id;
  NamedCollegeCost out;
  out.college = college_of_id(id);
  if (!out.college) {
    throw PlanFileError(path, {},
                        "no college of the College Scorecard file has the id \"" + utf8_of_bytes(id) +
                            "\" (zorplan colleges TEXT finds one by name, city or state)");
  }
  const aid::College& college = *out.college;
  out.out_of_state = choice.out_of_state;
  out.off_campus = choice.off_campus;
  // A figure the file lacks stops the work; counting it as 0 would understate the cost unnoticed.
  // The last argument is advice for the message, with cost groups suggested when it is empty.
  const auto figure = [&](const std::optional<aid::Dollars>& value, const std::string& what,
                          const std::string& instead) {
    if (value) return *value;
    throw PlanFileError(path, {},
                        "the College Scorecard gives no " + what + " for " + college.name + " (" + college.unit_id +
                            ")" + (instead.empty() ? "; give the child's cost groups instead" : "; " + instead));
  };
  out.tuition = out.out_of_state ? figure(college.tuition_out_of_state, "out-of-state tuition", "")
                                 : figure(college.tuition_in_state, "in-state tuition", "");
  // The other kind of housing is suggested only when the file has a figure for it, so following
  // the advice does not lead to the same error.
  out.room_board =
      out.off_campus
          ? figure(college.room_board_off_campus, "off-campus room and board",
                   college.room_board_on_campus ? "choose college_housing = \"on_campus\"" : "")
          : figure(college.room_board_on_campus, "on-campus room and board",
                   college.room_board_off_campus ? "choose college_housing = \"off_campus\"" : "");
  out.books = figure(college.books_supplies, "books and supplies figure", "");
  out.school_type = &school_type_of(college, out.out_of_state);
  out.school_years = college.predominant_degree == kAssociates ? 2 : 4;
  out.academic_year = academic_year_of(today);
  // On a date in March 2026 the academic year is 2025, so four years of growth apply: at 5
  // percent, about 1.2155. A date before July 2021 gives a negative exponent and scales the costs
  // down.
  out.growth = std::pow(1 + out.school_type->yearly_growth_percent / 100, out.academic_year - kCollegeCostsYear);
  // The three figures are added and grown before the single rounding, so rounding errors do not
  // add up.
  out.present_cost = cost_group_amount(static_cast<double>(out.tuition + out.room_board + out.books) * out.growth);
  return out;
}

std::optional<CollegeNetPrice> college_net_price(const NamedCollegeCost& cost, std::optional<double> family_income) {
  const aid::College& college = *cost.college;
  CollegeNetPrice out;
  out.unit_id = college.unit_id;
  out.name = college.name;
  // The bands' upper ends (the last has none).
  constexpr double kBandTops[] = {30000, 48000, 75000, 110000};
  std::optional<aid::Dollars> published = college.average_net_price;
  // The bands are used only when all five are there, since the tops below are matched to them by
  // position.
  if (family_income && college.net_price_by_income.size() == 5) {
    // A band includes its top: 48,000 stops at index 1 and 48,001 at index 2. Incomes above
    // 110,000 end at index 4.
    std::size_t band = 0;
    while (band < 4 && *family_income > kBandTops[band]) ++band;
    out.band = college.net_price_by_income[band].label;
    // The band's price replaces the average entirely; the average is no fallback once a band is
    // chosen.
    published = college.net_price_by_income[band].net_price;
  }
  if (!published) return std::nullopt;
  out.published = *published;
  out.rise_percent = cost.school_type->yearly_growth_percent;
  out.academic_year = cost.academic_year;
  // Net prices start a year earlier than the costs, so the exponent is one higher: 5 for academic
  // year 2025, where the costs use 4.
  out.grown = static_cast<double>(out.published) *
              std::pow(1 + out.rise_percent / 100, cost.academic_year - kCollegeNetPriceYear);
  return out;
}

PlanDocument with_named_colleges(PlanDocument document, const CalendarDate& today,
                                 std::vector<PlanFileError>* refused) {
  for (std::size_t c = 0; c < document.children.size(); ++c) {
    PlanDocumentChild& child = document.children[c];
    const std::optional<CollegeChoice> choice = college_choice(child);
    if (!choice) continue;
    std::optional<NamedCollegeCost> found;
    try {
      found = named_college_cost(*choice, c, today);
    } catch (const PlanFileError& e) {
      // Without a list the first refused college ends the whole call. With one, the child is left
      // before its cost groups are touched, and the remaining children are still filled.
      if (!refused) throw;
      refused->push_back(e);
      continue;
    }
    const NamedCollegeCost& cost = *found;
    // Copied before the groups are cleared, because its grants and earnings go into the new first
    // group.
    const PlanCostGroup first = child.cost_groups[0];
    child.cost_groups = {};
    child.cost_groups[0] = {cost.present_cost, first.gifts_grants, first.student_earnings, cost.school_years};
    if (!child.inflation_rate) child.inflation_rate = cost.school_type->yearly_growth_percent;
  }
  return document;
}

}  // namespace zor::planning
