#pragma once

// Named colleges: a child's school given as an institution of the built-in
// College Scorecard file (its unit id), in- or out-of-state, on or off
// campus. The college's published costs fill the child's cost groups: one
// group of the college's school years (2 for a college of mostly
// associate's degrees, else 4) whose present cost is tuition and fees (in-
// or out-of-state) + room and board (on or off campus) + books and
// supplies, grown from the data's academic year (2021-22) to the one in
// progress on the plan's date (it starts on 1 July) by the yearly rise of
// the school type (the school-type preset's growth: public two-year,
// public four-year in- or out-of-state, private four-year for every
// private college). The child keeps the gifts/grants and student earnings
// of its first cost group; the other groups are emptied; the rise becomes
// the child's cost inflation unless the child sets its own.
//
// The present cost is whole dollars, to the nearest thousand above 99,999
// (what the record files keep of a cost group's amount).
//
// Beside the plan's own aid estimate stands the college's published
// average net price (after grants) for the family's income band, grown the
// same way from its own academic year (2020-21): a second estimate made
// independently of the plan's.

#include <optional>
#include <string>
#include <vector>

#include "aid/college_costs.h"
#include "base/calendar_date.h"
#include "planfile/plan_document.h"
#include "planning/school_presets.h"

namespace zor::planning {

// The first calendar year of the data's academic years.
inline constexpr int kCollegeCostsYear = 2021;     // 2021-22: tuition, room and board, books
inline constexpr int kCollegeNetPriceYear = 2020;  // 2020-21: net prices

// "2026-27" for the academic year that starts in 2026.
std::string academic_year_text(int first);

// The first calendar year of the academic year in progress on the date
// (July to June): 2026 on 4 January 2027 and on 1 July 2026.
int academic_year_of(const CalendarDate& date);

struct NamedCollegeCost {
  const aid::College* college = nullptr;
  bool out_of_state = false;
  bool off_campus = false;
  const SchoolPreset* school_type = nullptr;  // whose yearly growth is the rise
  int school_years = 0;
  int academic_year = 0;  // grown to (its first calendar year)
  double growth = 1;      // (1 + rise) to the power of the years from 2021-22
  // As the file gives them (2021-22 dollars).
  aid::Dollars tuition = 0;
  aid::Dollars room_board = 0;
  aid::Dollars books = 0;
  // What the cost group holds: (tuition + room and board + books) x growth.
  double present_cost = 0;
};

// A child's named college and its choices, as the plan gives them.
struct CollegeChoice {
  std::string unit_id;
  bool out_of_state = false;
  bool off_campus = false;
};
// Nothing for a child without a named college.
std::optional<CollegeChoice> college_choice(const PlanDocumentChild& child);

// The college of the choice of child c (from 0). Throws PlanFileError
// (path children[N].college) for an id the file does not hold and for a
// college without a figure the choices need.
NamedCollegeCost named_college_cost(const CollegeChoice& choice, std::size_t c, const CalendarDate& today);

// The college's published average net price for the band of the family's
// income (the parents' AGI and untaxed income), grown from 2020-21 by the
// school type's rise; the average over every income where the income is
// not known. Nothing where the file gives none.
struct CollegeNetPrice {
  std::string unit_id;
  std::string name;
  std::string band;         // "48,001-75,000", or "" for the average over every income
  aid::Dollars published = 0;
  double rise_percent = 0;
  int academic_year = 0;
  double grown = 0;
};
std::optional<CollegeNetPrice> college_net_price(const NamedCollegeCost& cost, std::optional<double> family_income);

// The document with every named college's costs in its child's cost
// groups, and the college kept (so that its name and net price can be
// shown). Throws as named_college_cost; or, given `refused`, keeps the
// cost groups of a child whose college cannot be used as written and adds
// the error there.
PlanDocument with_named_colleges(PlanDocument document, const CalendarDate& today,
                                 std::vector<PlanFileError>* refused = nullptr);

}  // namespace zor::planning
