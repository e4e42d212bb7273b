/*
 * Writes the reading after expected grants as text and as JSON, for the family summary and for the
 * solved deposits. Three results are set side by side: the year tables come from the estimate on
 * the plan as written, the later Pell totals from the last round's estimate, and the deposits from
 * the summary of the plan with its grants. The two estimates are walked with one index, so they
 * must list the same children in the same order, while the summary is looked up by child number.
 * The only arithmetic done here is the family's Pell total.
 */
#include "planning/aid_forms.h"

#include "planning/number_forms.h"
#include "planning/summary_forms.h"

namespace zor::planning {

namespace {

using Json = nlohmann::ordered_json;

// Used by both the summary's and the solver's text, so the two sections carry the same title.
constexpr const char* kHeading = "After expected grants (an estimate)";
// Goes before the continuation lines of an entry; the long texts are broken by hand, each piece
// with its own line end.
constexpr const char* kIndent = "               ";

// A row of the year table: each text right-aligned to its column's end.
class Row {
 public:
  // The end is counted from the start of the line, its two leading blanks included. A row of 7
  // characters that gets "2024" with end 16 is padded to 12, so the text finishes at 16. A text
  // too long for its column follows after one blank and pushes the row on; nothing is cut off.
  Row& at(std::size_t end, const std::string& text) {
    if (text_.size() + 1 + text.size() < end) text_.resize(end - text.size(), ' ');
    else text_ += ' ';
    text_ += text;
    return *this;
  }
  std::string end() const { return text_ + "\n"; }

 private:
  std::string text_ = "  ";
};

// The heading and the figures both pass through here, so one set of column ends lines them up.
std::string year_row(const std::string& year, const std::string& tax_year, const std::string& cost,
                     const std::string& sai, const std::string& pell, const std::string& need) {
  return Row().at(6, year).at(16, tax_year).at(28, cost).at(38, sai).at(46, pell).at(58, need).end();
}

std::string owner_text(AccountOwner owner) {
  return owner == AccountOwner::parent ? "student account held by the parents (their asset)"
                                       : "student account in the student's name (the student's asset)";
}

// The order of the cases matters: yearly is read only after the line that handles its absence, and
// 0 is put in words before any years are named. A single deposit names its one year, with "now"
// when that is the current year; several name both ends of the window.
std::string deposit_text(const ClosingDeposit& d, int current_year) {
  if (d.impossible) return "none can: " + *d.impossible;
  if (!d.yearly) return "more than " + whole_units(d.more_than) + ", more than the record files hold";
  if (*d.yearly == 0) return "nothing: the plan with the grants has no shortfall";
  std::string out = whole_units(*d.yearly);
  if (d.window.deposits() == 1) {
    out += (d.window.from_year == current_year ? " now, in " : " in ") + std::to_string(d.window.from_year);
  } else {
    out += " a year from " + std::to_string(d.window.from_year) + " to " + std::to_string(d.window.to_year);
  }
  return out;
}

std::string deposit_lines(const SummaryFigures& after, const SummaryFigures& before, int current_year) {
  std::string out = summary_line("One sum", deposit_text(after.one_sum_now, current_year));
  out += summary_line("Or a year", deposit_text(after.level, current_year));
  // The line sets two sums against each other, so it is left out unless both are known.
  if (before.level.yearly && after.level.yearly) {
    // The brackets join the text to a std::string first; two character pointers cannot be added.
    out += kIndent + ("(at the published price: " + deposit_text(before.level, current_year) + ")\n");
  }
  return out;
}

// The family's deposits year by year after the grants, a line for each
// run of years with the same sum.
std::string family_years(const FamilySummary& s) {
  // With no yearly sum to spread over the years, deposit_text gives the reason in place of the
  // schedule.
  if (!s.family.level.yearly) return summary_line("Or a year", deposit_text(s.family.level, s.current_year));
  std::string out;
  const std::vector<FamilyYear>& years = s.level_schedule;
  // i is the first year of a run and j its last, and ++j moves to the next run. Deposits of 300,
  // 300 and 200 in 2027, 2028 and 2029 give one line from 2027 to 2028 and one in 2029. A gap
  // between the years ends a run too, so no line covers a year the schedule does not hold.
  for (std::size_t i = 0, j = 0; i < years.size(); i = ++j) {
    while (j + 1 < years.size() && years[j + 1].deposit == years[i].deposit && years[j + 1].year == years[j].year + 1) ++j;
    const std::string when = years[i].year == years[j].year ? "in " + std::to_string(years[i].year)
                                                            : "from " + std::to_string(years[i].year) + " to " +
                                                                  std::to_string(years[j].year);
    // Only the first run carries the label, so the runs below read as one entry.
    out += summary_line(i == 0 ? "Or a year" : "", whole_units(years[i].deposit) + " a year " + when);
  }
  return out.empty() ? summary_line("Or a year", "nothing: the plan with the grants has no shortfall") : out;
}

// The named college's own estimate, beside the plan's.
std::string college_lines(const CollegeNetPrice& n) {
  // Shows the published figure and the grown one, with the yearly rise and the school year that
  // lead from the first to the second. An empty band means the average is not split by income.
  std::string out = summary_line("College", n.name + " (" + n.unit_id + "): its published average");
  out += kIndent + ("net price " + (n.band.empty() ? std::string("over every income") : "for incomes " + n.band) + ", " +
                    whole_units(static_cast<double>(n.published)) + " in " + academic_year_text(kCollegeNetPriceYear) +
                    ",\n");
  out += kIndent + ("grown " + percent_text(n.rise_percent) + " a year to " + academic_year_text(n.academic_year) + ": " +
                    whole_units(n.grown) + " a year\n");
  out += kIndent + std::string("(the college's own estimate, made apart from the plan's)\n");
  return out;
}

}  // namespace

// at_price supplies the deposits to compare with. It must hold the same children in the same order
// as the reading's summary, as one index reads both.
std::string aid_text(const AfterGrants& reading, const FamilySummary& at_price) {
  const AidEstimate& e = reading.as_written;
  const FamilySummary& s = reading.summary;
  std::string out = std::string("\n") + kHeading + "\n";
  out += summary_line("Rests on", "the " + e.award_year + " award year's tables for every year (formula A, a");
  out += kIndent + std::string("dependent student); the incomes of the last tax year growing\n");
  out += kIndent + (percent_text(e.income_growth_percent) + " a year to each school year's prior-prior year;\n");
  out += kIndent + std::string("the accounts' balances at the start of each year as the model\n");
  out += kIndent + std::string("projects them; the Pell Grant of a full-time year at its cost\n");
  for (std::size_t c = 0; c < e.children.size(); ++c) {
    const ChildAid& child = e.children[c];
    out += "\n" + child_name_text(child.name, child.child) + " (child " + std::to_string(child.child) + "): " +
           owner_text(child.owner) + "\n";
    // The continue passes over the college and deposit lines as well; the JSON still writes those
    // for such a child.
    if (child.years.empty()) {
      out += summary_line("Aid", "no school costs to pay");
      continue;
    }
    out += year_row("Year", "Tax year", "Cost", "SAI", "Pell", "Need");
    for (const AidYear& y : child.years) {
      out += year_row(std::to_string(y.calendar_year), std::to_string(y.tax_year), whole_units(y.cost),
                      whole_units(static_cast<double>(y.sai.sai)), whole_units(static_cast<double>(y.pell.award)),
                      whole_units(y.need));
    }
    out += summary_line("Pell", whole_units(child.total_pell) + " in all on the plan as written; need " +
                                    whole_units(child.total_need) + " in all");
    const ChildAid& after = reading.estimate.children[c];
    // Both totals are sums of whole dollars, which a double holds exactly, so comparing them with
    // != is sound. They differ when the deposits found raised the balances enough to change a
    // grant.
    if (after.total_pell != child.total_pell) {
      out += kIndent + (whole_units(after.total_pell) + " with the deposits found (the larger balances of\n" + kIndent +
                  "every account the parents hold count)\n");
    }
    if (child.college) out += college_lines(*child.college);
    // Children are numbered from 1, so child 2 is at index 1.
    const std::size_t at = static_cast<std::size_t>(child.child - 1);
    if (at < s.children.size()) out += deposit_lines(s.children[at].figures, at_price.children[at].figures, s.current_year);
  }
  // The family block needs two children or more here, while the JSON has its family object for one
  // child too.
  if (e.children.size() > 1) {
    double pell = 0;
    for (const ChildAid& child : reading.estimate.children) pell += child.total_pell;
    out += "\nFamily\n";
    out += summary_line("Pell", whole_units(pell) + " expected in all");
    out += summary_line("One sum", deposit_text(s.family.one_sum_now, s.current_year));
    out += family_years(s);
  }
  // The rounds ran out while a grant was still changing. As no_higher holds the grants at or below
  // those of the round before, another round could lower them further and ask for larger deposits.
  if (!reading.settled) {
    out += "\nThe grants still changed in the last of " + std::to_string(reading.rounds) +
           " estimates: the deposits may be a little low.\n";
  }
  return out;
}

// ordered_json keeps the keys in the order they are set here. Figures stand as numbers, and the
// display objects repeat some of them in the form the text uses.
Json aid_json_value(const AfterGrants& reading) {
  const AidEstimate& e = reading.as_written;
  Json out;
  out["estimate"] = true;
  out["award_year"] = e.award_year;
  out["income_growth_percent"] = number_value(e.income_growth_percent);
  out["rounds"] = reading.rounds;
  out["settled"] = reading.settled;
  // Double braces make an object with one member; a single pair would make an array of two
  // strings.
  out["display"] = {{"income_growth_percent", percent_text(e.income_growth_percent)}};
  out["children"] = Json::array();
  for (std::size_t c = 0; c < e.children.size(); ++c) {
    const ChildAid& child = e.children[c];
    Json j;
    j["child"] = child.child;
    // The name is held as the plan's bytes, and dump throws on a string that is not valid UTF-8.
    j["name"] = utf8_of_bytes(child.name);
    j["student_account_owner"] = owner_word(child.owner);
    j["years"] = Json::array();
    for (const AidYear& y : child.years) {
      // The SAI is written as it is, even below 0, while need has already counted a negative one
      // as 0. With an SAI of -1500 and a cost of 20000, need is 20000.
      j["years"].push_back({{"year", y.calendar_year},
                            {"tax_year", y.tax_year},
                            {"cost", number_value(y.cost)},
                            {"parent_assets", y.parent_assets},
                            {"student_assets", y.student_assets},
                            {"sai", y.sai.sai},
                            {"pell", y.pell.award},
                            {"pell_basis", aid::pell_basis_text(y.pell.basis)},
                            {"need", number_value(y.need)},
                            {"display",
                             {{"cost", whole_units(y.cost)},
                              {"sai", whole_units(static_cast<double>(y.sai.sai))},
                              {"pell", whole_units(static_cast<double>(y.pell.award))},
                              {"need", whole_units(y.need)}}}});
    }
    j["total_pell"] = number_value(child.total_pell);
    j["total_need"] = number_value(child.total_need);
    // Comes from the last round, unlike total_pell and the years above, so the years need not add
    // up to it.
    j["total_pell_after_grants"] = number_value(reading.estimate.children[c].total_pell);
    j["display"] = {{"total_pell", whole_units(child.total_pell)},
                    {"total_need", whole_units(child.total_need)},
                    {"total_pell_after_grants", whole_units(reading.estimate.children[c].total_pell)}};
    if (const std::optional<CollegeNetPrice>& n = child.college) {
      // The band is null, not an empty string, when the average covers every income.
      j["college"] = {{"unit_id", n->unit_id},
                      {"name", n->name},
                      {"income_band", n->band.empty() ? Json(nullptr) : Json(n->band)},
                      {"published_net_price", n->published},
                      {"published_year", academic_year_text(kCollegeNetPriceYear)},
                      {"rise_percent", number_value(n->rise_percent)},
                      {"grown_to", academic_year_text(n->academic_year)},
                      {"net_price", number_value(n->grown)},
                      {"display",
                       {{"published_net_price", whole_units(static_cast<double>(n->published))},
                        {"rise_percent", percent_text(n->rise_percent)},
                        {"net_price", whole_units(n->grown)}}}};
    }
    const std::size_t at = static_cast<std::size_t>(child.child - 1);
    // A child beyond the summary's list gets neither deposit key, so a reader has to allow for
    // their absence.
    if (at < reading.summary.children.size()) {
      j["one_sum_now"] = deposit_json(reading.summary.children[at].figures.one_sum_now);
      j["level_deposit"] = deposit_json(reading.summary.children[at].figures.level);
    }
    out["children"].push_back(j);
  }
  double pell = 0;
  for (const ChildAid& child : reading.estimate.children) pell += child.total_pell;
  out["family"] = {{"total_pell_after_grants", number_value(pell)},
                   {"one_sum_now", deposit_json(reading.summary.family.one_sum_now)},
                   {"level_deposit", deposit_json(reading.summary.family.level)},
                   {"display", {{"total_pell_after_grants", whole_units(pell)}}}};
  return out;
}

// The summary keeps its own keys at the top level and the whole reading goes under one added key,
// so a program that reads the plain summary finds it laid out as before.
std::string summary_json_with_aid(const FamilySummary& summary, const AfterGrants& reading) {
  Json out = summary_json_value(summary);
  out["after_expected_grants"] = aid_json_value(reading);
  return out.dump(2) + "\n";
}

// Expects deposits already solved on the plan with its grants; it only puts the heading and a
// short explanation before them.
std::string solve_aid_text(const std::vector<SolvedDeposit>& after, bool family) {
  return std::string("\n") + kHeading +
         "\nThe deposits on the plan with each school year's expected Pell Grant\n"
         "received, as the summary estimates them.\n\n" +
         solve_text(after, family);
}

// Both lists pass through solve_json_value with the same date and family setting, so the nested
// object has the outer one's layout plus its estimate mark. The key is the one
// summary_json_with_aid uses, but the object under it there is the one aid_json_value builds.
std::string solve_json_with_aid(const std::vector<SolvedDeposit>& solved, const std::vector<SolvedDeposit>& after,
                                const CalendarDate& date, bool family) {
  Json out = solve_json_value(solved, date, family);
  Json reading = solve_json_value(after, date, family);
  reading["estimate"] = true;
  out["after_expected_grants"] = reading;
  return out.dump(2) + "\n";
}

}  // namespace zor::planning
