/*
 * Turns the TOML text of one award year into a filled AwardYear, and does the rounding and the
 * table lookups on its figures. A Reader wraps the parsed root and fetches each figure by dotted
 * key, so the first missing or mistyped one throws and read_award_year returns either a complete
 * record or none. The lookups lean on checks made while reading: the amounts of a family table are
 * not empty and the brackets rise. The built-in year goes through the same path as a file given by
 * a caller.
 */
#include "aid/award_year.h"

#include <toml++/toml.h>

#include "aid/embedded_aid_data.h"

namespace zor::aid {

namespace {

// Typed access to one TOML table. It keeps references to the table and the file name, so both must
// outlive it; here it is used as a local beside them.
class Reader {
 public:
  Reader(const toml::table& root, const std::string& file) : root_(root), file_(file) {}

  // The noreturn mark lets node and the typed readers go on to dereference after a failed check
  // without a return on that path.
  [[noreturn]] void refuse(const std::string& key, const std::string& reason) const {
    throw AwardYearError(file_ + ": " + key + ": " + reason);
  }

  // The key is a dotted path from this Reader's own table, such as "pell.maximum_award" from the
  // root or plain "over" inside a bracket.
  const toml::node& node(const std::string& key) const {
    const toml::node_view<const toml::node> view = root_.at_path(key);
    if (!view) refuse(key, "missing");
    return *view.node();
  }

  std::int64_t integer(const std::string& key) const {
    const auto value = node(key).value<std::int64_t>();
    // value() on a node may also convert without loss, so a float such as 620.0 would pass; the
    // test of the node's own type refuses it.
    if (!value || !node(key).is_integer()) refuse(key, "expected a whole number");
    return *value;
  }

  std::string text(const std::string& key) const {
    const auto value = node(key).value<std::string>();
    if (!value) refuse(key, "expected a string");
    return *value;
  }

  std::vector<Dollars> integers(const std::string& key) const {
    const toml::array* array = node(key).as_array();
    // An empty list is refused along with a wrong type because for_size reads amounts.back(),
    // which needs at least one figure.
    if (array == nullptr || array->empty()) refuse(key, "expected a list of whole numbers");
    std::vector<Dollars> out;
    for (const toml::node& item : *array) {
      if (!item.is_integer()) refuse(key, "expected a list of whole numbers");
      out.push_back(*item.value<std::int64_t>());
    }
    return out;
  }

  // Gathers three sibling keys into one table. For "dependent" and "parent_ipa" they are
  // dependent.parent_ipa, dependent.parent_ipa_from_size and dependent.parent_ipa_each_further.
  FamilySizeTable family_table(const std::string& table, const std::string& name) const {
    FamilySizeTable out;
    out.from_size = static_cast<int>(integer(table + "." + name + "_from_size"));
    out.amounts = integers(table + "." + name);
    out.each_further = integer(table + "." + name + "_each_further");
    if (out.from_size < 1) refuse(table + "." + name + "_from_size", "must be 1 or more");
    return out;
  }

  AssessmentSchedule schedule() const {
    AssessmentSchedule out;
    out.lowest_edge = integer("schedule.lowest_edge");
    out.first_rate = integer("schedule.first_bp");
    const toml::array* brackets = node("schedule.brackets").as_array();
    if (brackets == nullptr || brackets->empty()) refuse("schedule.brackets", "expected a list of brackets");
    for (const toml::node& item : *brackets) {
      const toml::table* bracket = item.as_table();
      if (bracket == nullptr) refuse("schedule.brackets", "expected { over, base, bp }");
      // A second Reader rooted at the bracket's table applies the same whole-number check to its
      // three keys. An error in one of them names the bare key, such as "over", not the bracket's
      // place in the list.
      const Reader in(*bracket, file_);
      const ScheduleBracket next{in.integer("over"), in.integer("base"), in.integer("bp")};
      // Each edge must be strictly above the one before, as contribution searches from the last
      // bracket down and takes the first one exceeded. Two equal edges are refused as well, since
      // the earlier could not be reached.
      if (!out.brackets.empty() && next.over <= out.brackets.back().over) {
        refuse("schedule.brackets", "the brackets must rise");
      }
      out.brackets.push_back(next);
    }
    return out;
  }

 private:
  const toml::table& root_;
  const std::string& file_;
};

}  // namespace

// Sizes below from_size count as from_size, and amounts must hold at least one figure. With
// from_size 2 and five amounts (sizes 2 to 6), size 8 gives index 6, past the end, so the result
// is the last amount plus each_further times 6 - 4 = 2.
Dollars FamilySizeTable::for_size(int family_size) const {
  const int size = family_size < from_size ? from_size : family_size;
  const auto index = static_cast<std::size_t>(size - from_size);
  if (index < amounts.size()) return amounts[index];
  return amounts.back() + each_further * static_cast<Dollars>(index - (amounts.size() - 1));
}

Dollars percent_of(Dollars amount, BasisPoints rate) {
  // Whole numbers throughout: the product in 1/10000 dollars, then the
  // division rounded half away from zero.
  const Dollars scaled = amount * rate;
  // Division truncates toward zero and the remainder takes the product's sign, hence the two tests
  // below. 75 at 200 bp is 15000: whole 1, rest 5000, result 2. For -75 it is whole -1, rest
  // -5000, result -2.
  const Dollars whole = scaled / 10000;
  const Dollars rest = scaled % 10000;
  if (rest >= 5000) return whole + 1;
  if (rest <= -5000) return whole - 1;
  return whole;
}

Dollars AssessmentSchedule::contribution(Dollars aai) const {
  // The result stops falling at the edge. With an edge of -1000 and a first rate of 2000 bp, an
  // income of -5000 gives -200, the same as -1000 does.
  if (aai < lowest_edge) return percent_of(lowest_edge, first_rate);
  // From the highest bracket down, so the first edge exceeded is the right one. The comparison is
  // strict: an income exactly on an edge is still assessed by the bracket below it, or by the
  // first rate if there is none.
  for (auto bracket = brackets.rbegin(); bracket != brackets.rend(); ++bracket) {
    if (aai > bracket->over) return bracket->base + percent_of(aai - bracket->over, bracket->rate);
  }
  return percent_of(aai, first_rate);
}

AwardYear read_award_year(std::string_view toml_text, const std::string& file_name) {
  toml::table root;
  try {
    // A syntax error is turned into AwardYearError, so callers handle one exception type for
    // broken TOML and for wrong keys.
    root = toml::parse(toml_text, file_name);
  } catch (const toml::parse_error& error) {
    throw AwardYearError(file_name + ": " + std::string(error.description()));
  }
  // The Reader refers to root and file_name, which both last until the return. The record below
  // owns its values and keeps nothing of the parsed tree.
  const Reader in(root, file_name);
  AwardYear y;
  y.name = in.text("award_year");
  y.tax_year = static_cast<int>(in.integer("tax_year"));
  y.lowest_sai = in.integer("limits.lowest_sai");
  y.highest_sai = in.integer("limits.highest_sai");
  y.social_security_rate = in.integer("payroll_tax.social_security_bp");
  y.social_security_wage_base = in.integer("payroll_tax.social_security_wage_base");
  y.social_security_wage_base_joint = in.integer("payroll_tax.social_security_wage_base_joint");
  y.medicare_rate = in.integer("payroll_tax.medicare_bp");
  y.additional_medicare_rate = in.integer("payroll_tax.additional_medicare_bp");
  y.additional_medicare_threshold = in.integer("payroll_tax.additional_medicare_threshold");
  y.additional_medicare_threshold_joint = in.integer("payroll_tax.additional_medicare_threshold_joint");
  y.additional_medicare_threshold_separate = in.integer("payroll_tax.additional_medicare_threshold_separate");
  y.employment_expense_rate = in.integer("employment_expense.rate_bp");
  y.employment_expense_cap = in.integer("employment_expense.cap");
  y.business_farm_rate = in.integer("assets.business_farm_bp");
  y.asset_protection_allowance = in.integer("assets.asset_protection_allowance");
  y.parent_asset_rate = in.integer("assets.parent_conversion_bp");
  y.dependent_student_asset_rate = in.integer("assets.dependent_student_conversion_bp");
  y.independent_without_dependents_asset_rate = in.integer("assets.independent_without_dependents_conversion_bp");
  y.independent_with_dependents_asset_rate = in.integer("assets.independent_with_dependents_conversion_bp");
  y.parent_ipa = in.family_table("dependent", "parent_ipa");
  y.dependent_student_ipa = in.integer("dependent.student_ipa");
  y.dependent_student_income_rate = in.integer("dependent.student_income_bp");
  y.without_dependents_ipa_unmarried = in.integer("independent_without_dependents.ipa_unmarried");
  y.without_dependents_ipa_married = in.integer("independent_without_dependents.ipa_married");
  y.without_dependents_income_rate = in.integer("independent_without_dependents.income_bp");
  y.with_dependents_ipa_unmarried = in.family_table("independent_with_dependents", "ipa_unmarried");
  y.with_dependents_ipa_married = in.family_table("independent_with_dependents", "ipa_married");
  y.schedule = in.schedule();
  y.pell_maximum = in.integer("pell.maximum_award");
  y.pell_minimum = in.integer("pell.minimum_award");
  y.pell_sai_cutoff_multiple = static_cast<int>(in.integer("pell.sai_cutoff_multiple"));
  y.poverty_first = in.integer("pell.poverty_first");
  y.poverty_each_further = in.integer("pell.poverty_each_further");
  y.poverty_first_alaska = in.integer("pell.poverty_first_alaska");
  y.poverty_each_further_alaska = in.integer("pell.poverty_each_further_alaska");
  y.poverty_first_hawaii = in.integer("pell.poverty_first_hawaii");
  y.poverty_each_further_hawaii = in.integer("pell.poverty_each_further_hawaii");
  y.max_pell_single_parent_pct = static_cast<int>(in.integer("pell.max_pell_single_parent_pct"));
  y.max_pell_other_pct = static_cast<int>(in.integer("pell.max_pell_other_pct"));
  y.min_pell_dependent_single_parent_pct = static_cast<int>(in.integer("pell.min_pell_dependent_single_parent_pct"));
  y.min_pell_dependent_other_pct = static_cast<int>(in.integer("pell.min_pell_dependent_other_pct"));
  y.min_pell_independent_single_parent_pct =
      static_cast<int>(in.integer("pell.min_pell_independent_single_parent_pct"));
  y.min_pell_independent_parent_pct = static_cast<int>(in.integer("pell.min_pell_independent_parent_pct"));
  y.min_pell_independent_not_parent_pct = static_cast<int>(in.integer("pell.min_pell_independent_not_parent_pct"));
  return y;
}

const AwardYear& award_year_2026_27() {
  // Parsed on the first call and then shared. Initialization of a local static is thread-safe; if
  // reading throws, the static stays unset and the next call tries again.
  static const AwardYear year = read_award_year(kAwardYear2026Toml.text, kAwardYear2026Toml.file_name);
  return year;
}

}  // namespace zor::aid
