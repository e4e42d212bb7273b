/*
 * Turns the path of a value in a plan into the wording a person sees for it. The path is first
 * reduced to a general form without its list indexes, so that one table entry serves every child
 * and every cost group. That form is looked up in a fixed table; yearly deposits are the
 * exception, as their label carries a number read back from the original path. A path that matches
 * neither gives an empty string, not an error.
 */
#include "planfile/field_labels.h"

#include <cctype>
#include <map>

#include "input/input_files.h"

namespace zor::planfile {

namespace {

// The path with every list index left out: "children[2].cost_groups[1].years"
// gives "children[].cost_groups[].years".
std::string without_indexes(std::string_view path) {
  std::string out;
  for (std::size_t i = 0; i < path.size(); ++i) {
    out += path[i];
    if (path[i] != '[') continue;
    // Only digits are skipped, so brackets holding anything else keep their text and match no
    // label; empty brackets pass through unchanged.
    std::size_t j = i + 1;
    while (j < path.size() && std::isdigit(static_cast<unsigned char>(path[j]))) ++j;
    // Steps back to the last digit, because the loop's own ++i then lands on the closing bracket,
    // which is copied. In "children[2].age" the '[' is at 8, j stops at 10, i becomes 9, and the
    // next turn copies the ']' at 10.
    i = j - 1;
  }
  return out;
}

}  // namespace

std::string field_label(std::string_view path) {
  // As the plan form labels them (web/public/js/plan-form.js).
  static const std::map<std::string, std::string, std::less<>> labels = {
      {"family.inflation_rate", "Yearly rise in school costs"},
      {"family.student_growth_rate", "Growth of the student account"},
      {"family.parental_growth_rate", "Growth of the parental account"},
      {"family.school_start_age", "Age at which school starts"},
      {"family.fall_spring", "Pay each school year half in the Fall and half in the Spring"},
      {"family.finances.parent_earnings", "A parent's earnings from work"},
      {"family.finances.other_parent_earnings", "The other parent's earnings"},
      {"family.finances.adjusted_gross_income", "The parents' adjusted gross income"},
      {"family.finances.income_tax", "The parents' federal income tax paid"},
      {"family.finances.untaxed_income", "Untaxed income"},
      {"family.finances.assets", "Savings and investments outside the plan"},
      {"family.finances.family_size", "People in the family"},
      {"family.finances.student_earnings", "Each child's own earnings from work"},
      {"family.finances.income_growth_percent", "Yearly growth of the incomes"},
      {"children[].college", "College to attend"},
      {"children[].name", "Name"},
      {"children[].school_start_year", "School start year"},
      {"children[].age", "The child's age today"},
      {"children[].birth_date", "Birth date"},
      {"children[].school_start_age", "Age at which this child starts school"},
      {"children[].year_of_school_at_start", "Year of school in the start year"},
      {"children[].inflation_rate", "Yearly rise in school costs for this child"},
      {"children[].student_starting_balance", "Student account balance today"},
      {"children[].parental_starting_balance", "Already saved in the parental account"},
      {"children[].student_growth_rate", "Growth of the student account"},
      {"children[].parental_growth_rate", "Growth of the parental account"},
      {"children[].trust_assets", "Trust assets"},
      {"children[].trust_yield", "Trust yield"},
      {"children[].deposits_to_student", "Pay the yearly deposits into the student account"},
      {"children[].first_withdrawal_account", "Pay school costs from the student account first"},
      {"children[].rollover_choice", "Receive what is left in the previous child's accounts"},
      {"children[].cost_groups[].present_cost", "Cost of a school year today"},
      {"children[].cost_groups[].gifts_grants", "Gifts and grants a year"},
      {"children[].cost_groups[].student_earnings", "The student's earnings a year"},
      {"children[].cost_groups[].years", "School years"},
      {"settings.border_colour", "Screen border colour"},
      {"settings.background_colour", "Screen background colour"},
      {"settings.foreground_colour", "Screen text colour"},
      {"settings.status_colour", "Status line colour"},
      {"settings.copies", "Copies of the analysis"},
      {"settings.closing_string", "Closing string for the printer"},
      {"settings.print_analysis", "Print the analysis"},
      {"settings.print_background", "Print the background documents after the analysis"},
      {"settings.page_numbering", "Number the pages"},
      {"settings.final_form_feed", "One more form feed after the last copy"},
  };
  // The path itself is still needed below: the general form has lost the deposit's year.
  const std::string general = without_indexes(path);
  if (const auto it = labels.find(general); it != labels.end()) return it->second;
  // A deposit is labelled by its plan year on the form.
  static const std::string deposit = "children[].annual_deposits[]";
  if (general == deposit) {
    // The last '[' is the deposit's; the first one belongs to the child. The match above means the
    // path ends in ']' with nothing but digits between. For "children[2].annual_deposits[14]",
    // open is 27 and the size 31, so 2 characters are taken from 28: "14".
    const std::size_t open = path.rfind('[');
    const std::string year(path.substr(open + 1, path.size() - open - 2));
    // The index is used as the plan year as it stands, with nothing added. A year above
    // kDepositYears gets the empty label, like an unknown path.
    if (std::stoi(year) <= kDepositYears) return "Deposit of plan year " + year;
  }
  return {};
}

}  // namespace zor::planfile
