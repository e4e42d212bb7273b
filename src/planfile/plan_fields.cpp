/*
 * Describes, table by table, the keys a plan file may hold, and converts text between UTF-8 and
 * code page 437 bytes. Each *_fields() function returns one constant list whose entries tie a key
 * to a value kind, the struct member for the value and its help text. keys_of() joins these lists
 * with the names of nested tables into the full key set of one table, and has_key() searches that
 * set. table_label(), item_path() and child_path() put the place of a table or list item into
 * words. The lists are built on first use and shared by all later callers.
 */
#include "planfile/plan_fields.h"

#include <cstdio>

#include "base/code_page_437.h"

namespace zor::planfile {

// The list is a function-local static: the first call builds it, C++ makes that step thread-safe,
// and every call returns a reference to the same object. Callers may therefore keep pointers to
// entries while the program runs. The other *_fields() functions work the same way. Entry order
// matters to callers of keys_of(), which returns the keys in this order.
const std::vector<Field<PlanSettings>>& settings_fields() {
  using S = PlanSettings;
  // An entry is filled by position: key, kind, member pointer, help text, then optional values for
  // a length, a list of allowed words, and a lowest and highest number. Values left off at the end
  // take the defaults of Field. The closing string's trailing 5 is such a length, matching the
  // "Exactly 5 bytes" of its help text, so the two must change together.
  static const std::vector<Field<S>> fields = {
      {"border_colour", FieldKind::whole, &S::border_colour, "Screen border colour, 0 to 15."},
      {"background_colour", FieldKind::whole, &S::background_colour, "Screen background colour, 0 to 15."},
      {"foreground_colour", FieldKind::whole, &S::foreground_colour, "Screen text colour, 0 to 31 (16 to 31 blink)."},
      {"status_colour", FieldKind::whole, &S::status_colour, "Text colour of the status line, 0 to 31."},
      {"fall_spring", FieldKind::yes_no, &S::fall_spring,
       "Fall/Spring adjustment; [family] is the place for it, this one counts only\n"
       "when [family] does not give it."},
      {"print_analysis", FieldKind::whole, &S::print_analysis,
       "0 prints no analysis at all; any other number prints it."},
      {"print_background", FieldKind::whole, &S::print_background,
       "1 prints the background documents 0.DOC to 39.DOC after the analysis; any\n"
       "other number does not."},
      {"closing_string", FieldKind::text, &S::closing_string,
       "Exactly 5 bytes sent to the printer as the very last output of the run, e.g.\n"
       "\"\\u0012\" (cancel condensed print) followed by four blanks.",
       5},
      {"copies", FieldKind::whole, &S::copies, "Number of copies of the analysis, 1 to 9 (0 counts as 1)."},
      {"page_numbering", FieldKind::yes_no, &S::page_numbering,
       "\"Y\" fills every page to 47 lines and prints its number at the foot; any other\n"
       "character ends a page with a form feed only."},
      {"final_form_feed", FieldKind::choice, &S::final_form_feed,
       "\"E\" or \"B\" sends one more form feed after the last copy; anything else does not."},
  };
  return fields;
}

// Several keys here come back in child_fields(), where the help texts name the [family] value as
// the one used when a child leaves its own out. A changed meaning or unit therefore has to be
// changed in both lists, and in scenario_value_fields() for the rates and saving years that a
// scenario can also set.
const std::vector<Field<FamilyDefaults>>& family_fields() {
  using F = FamilyDefaults;
  // The finances table inside [family] has no entry here, because an entry describes a single
  // value. keys_of() adds its name after these keys.
  static const std::vector<Field<F>> fields = {
      {"inflation_rate", FieldKind::percent, &F::inflation_rate,
       "Educational cost inflation, percent a year (5 means 5 %)."},
      {"student_growth_rate", FieldKind::percent, &F::student_growth_rate,
       "Student account after-tax growth rate, percent a year (6.5 means 6.5 %)."},
      {"parental_growth_rate", FieldKind::percent, &F::parental_growth_rate,
       "Parental account after-tax growth rate, percent a year; 0 or left out takes\n"
       "the student rate."},
      {"fall_spring", FieldKind::yes_no, &F::fall_spring,
       "Fall/Spring adjustment, one for the whole family: \"Y\" pays each school year\n"
       "half in the calendar year it starts and half in the next; \"N\" pays it whole.\n"
       "Any other character counts as \"Y\"."},
      {"school_start_age", FieldKind::age, &F::school_start_age,
       "The age at which school starts, for a child given by age or birth_date\n"
       "(18 when left out)."},
      {"saving_from", FieldKind::whole, &F::saving_from,
       "The first calendar year of saving, for every child that sets none: the\n"
       "deposits of the years before it count as 0."},
      {"saving_to", FieldKind::whole, &F::saving_to,
       "The last calendar year of saving, for every child that sets none: the\n"
       "deposits of the years after it count as 0."},
  };
  return fields;
}

// School start can be given by three separate keys, each with its own member. By the help text,
// birth_date = 2016-09-10 with the usual start age of 18 gives 2016 + 18 = 2034, while age = 9
// gives the current year + 18 - 9, nine years from now. Each entry describes its key alone; the
// list holds no rule about using them together.
const std::vector<Field<PlanDocumentChild>>& child_fields() {
  using C = PlanDocumentChild;
  // Zero and "left out" are different answers for parental_growth_rate: 0 takes the student rate,
  // while a missing key takes the [family] value. Code that fills or reads this record has to keep
  // the two apart. In the word entries, the 0 before kAccountOwners and its like only fills the
  // length position so that the word list lands in its own.
  static const std::vector<Field<C>> fields = {
      {"name", FieldKind::text, &C::name,
       "The child's name, up to 31 characters. The report prints it up to its first\n"
       "blank, in capitals."},
      {"school_start_year", FieldKind::start_year, &C::school_start_year,
       "When school starts: the calendar year (school_start_year = 2034), or instead\n"
       "the child's age today in whole years (age = 9) or its birth date\n"
       "(birth_date = 2016-09-10). With an age or birth date, school starts in the\n"
       "year the child reaches school_start_age (18 unless set): the current year +\n"
       "school_start_age - age, or the birth year + school_start_age. A year before\n"
       "the current one means the child is already in school."},
      {"age", FieldKind::age, &C::age, "The child's age today in whole years, instead of a school start year."},
      {"birth_date", FieldKind::date, &C::birth_date, "The child's birth date, instead of a school start year."},
      {"school_start_age", FieldKind::age, &C::school_start_age,
       "The age at which this child starts school (with age or birth_date only);\n"
       "left out: the [family] value, else 18."},
      {"year_of_school_at_start", FieldKind::whole, &C::year_of_school_at_start,
       "Year of school (1 = the first) in the school start year; numbers the Year of\n"
       "School column."},
      {"inflation_rate", FieldKind::percent, &C::inflation_rate,
       "Educational cost inflation, percent a year (5 means 5 %); left out: the\n"
       "[family] value."},
      {"student_starting_balance", FieldKind::money, &C::student_starting_balance,
       "Student account balance today, dollars."},
      {"parental_starting_balance", FieldKind::money, &C::parental_starting_balance,
       "What the parental account holds today (an education account saved up\n"
       "already), dollars. The record files hold no balance of that account: it is\n"
       "added to the deposit of plan year 1 (this year), which the model grows from\n"
       "next year on."},
      {"student_growth_rate", FieldKind::percent, &C::student_growth_rate,
       "Student account after-tax growth rate, percent a year (6.5 means 6.5 %);\n"
       "left out: the [family] value."},
      {"parental_growth_rate", FieldKind::percent, &C::parental_growth_rate,
       "Parental account after-tax growth rate, percent a year; 0 takes the student\n"
       "rate; left out: the [family] value."},
      {"trust_assets", FieldKind::money, &C::trust_assets, "Trust assets, dollars."},
      {"trust_yield", FieldKind::percent, &C::trust_yield,
       "Trust after-tax yield, percent a year; the yield on the trust assets goes\n"
       "into the student account every year."},
      {"deposits_to_student", FieldKind::yes_no, &C::deposits_to_student,
       "\"Y\" moves the scheduled deposits to the student account; \"N\" keeps them in\n"
       "the parental account."},
      {"first_withdrawal_account", FieldKind::yes_no, &C::first_withdrawal_account,
       "\"N\" pays the costs first from the student account; any other character first\n"
       "from the parental account."},
      {"rollover_choice", FieldKind::choice, &C::rollover_choice,
       "\"P\" or \"B\" (\"Y\" counts as \"B\"): this child receives what is left in the\n"
       "previous child's two accounts; any other character: no rollover."},
      {"saving_from", FieldKind::whole, &C::saving_from,
       "The first calendar year of saving for this child: the deposits of the years\n"
       "before it count as 0, and the deposit that closes a shortfall starts in it;\n"
       "left out: the [family] value."},
      {"saving_to", FieldKind::whole, &C::saving_to,
       "The last calendar year of saving for this child: the deposits of the years\n"
       "after it count as 0; left out: the [family] value."},
      {"student_account_owner", FieldKind::word, &C::student_account_owner,
       "Who owns the student account, for the aid estimate: \"student\" (a custodial\n"
       "account, the student's asset) or \"parent\" (the parents' education savings\n"
       "account, their asset); left out: the student.",
       0, kAccountOwners},
      {"college", FieldKind::text, &C::college,
       "A named college: its College Scorecard id (zorplan colleges TEXT finds it);\n"
       "its published costs, grown to today, fill the cost groups."},
      {"college_residency", FieldKind::word, &C::college_residency,
       "The named college's tuition: \"in_state\" or \"out_of_state\"; left out:\n"
       "in-state.",
       0, kCollegeResidencies},
      {"college_housing", FieldKind::word, &C::college_housing,
       "The named college's room and board: \"on_campus\" or \"off_campus\"; left\n"
       "out: on campus.",
       0, kCollegeHousings},
  };
  return fields;
}

// The three amounts are for one school year, not for the whole group. A group with present_cost
// 20000 and years 4 thus describes 80000 in today's dollars before gifts and earnings are taken
// off. A years value of 0 marks the group as unused.
const std::vector<Field<PlanCostGroup>>& cost_group_fields() {
  using G = PlanCostGroup;
  static const std::vector<Field<G>> fields = {
      {"present_cost", FieldKind::money, &G::present_cost,
       "Cost of one school year of this group in today's dollars."},
      {"gifts_grants", FieldKind::money, &G::gifts_grants,
       "Gifts and grants for one school year of this group, dollars."},
      {"student_earnings", FieldKind::money, &G::student_earnings,
       "The student's earnings in one school year of this group, dollars."},
      {"years", FieldKind::whole, &G::years, "Number of school years in this group (0 for an unused group)."},
  };
  return fields;
}

// Holds only the settings that apply to the whole run. The account mixes live in glide_fields()
// because a child's own risk table takes those keys but none of these; keys_of() joins both lists
// for the main risk table.
const std::vector<Field<PlanRiskSettings>>& risk_fields() {
  using R = PlanRiskSettings;
  // Where a range is given, 0 and {} fill the length and word positions, so the last two numbers
  // are the lowest and highest value: paths run from 1 to 100000000, and seed from 0 to
  // 2147483647, the largest signed 32-bit number. Defaults appear only in the help texts here, so
  // a default changed elsewhere needs its text changed too.
  static const std::vector<Field<R>> fields = {
      {"paths", FieldKind::whole, &R::paths,
       "Number of market paths `zorplan risk` runs (10000 unless set).", 0, {}, 1, 100000000},
      {"seed", FieldKind::whole, &R::seed,
       "Seed of the market paths: the same seed gives the same figures, on any\n"
       "machine (1 unless set).",
       0, {}, 0, 2147483647},
      {"target_chance", FieldKind::percent, &R::target_chance,
       "The chance, percent, that every school year is paid, which the yearly\n"
       "deposit for the target reaches (90 unless set)."},
      {"mode", FieldKind::word, &R::mode,
       "\"lognormal\": each year's returns drawn from the accounts' mixes of stocks,\n"
       "bonds and cash; \"historical\": whole years of the 1928-2025 history in\n"
       "blocks.",
       0, kRiskModes},
      {"mean", FieldKind::word, &R::mean,
       "Lognormal mode: \"plan\" takes each account's growth rate as its mean return;\n"
       "\"capital_markets\" the expected returns of its mix.",
       0, kRiskMeans},
      {"capital_markets", FieldKind::word, &R::capital_markets,
       "Lognormal mode: the volatilities (and expected returns) of the asset classes,\n"
       "\"outlook\" (a 10-year outlook) or \"history\" (1928-2025).",
       0, kRiskCapitalMarkets},
      {"block_years", FieldKind::whole, &R::block_years,
       "Historical mode: the years of history taken together (5 unless set).", 0, {}, 1, 51},
      {"cost_inflation_volatility", FieldKind::percent, &R::cost_inflation_volatility,
       "Lognormal mode: the yearly volatility of cost inflation around the plan's\n"
       "rate, percent (2 unless set)."},
  };
  return fields;
}

// These entries use FieldKind::utf8, while the child's name and the closing string use
// FieldKind::text. The kind has to suit the member it points to, so an entry should not be copied
// between the lists without checking both.
const std::vector<Field<PlanClient>>& client_fields() {
  using P = PlanClient;
  static const std::vector<Field<P>> fields = {
      {"family_name", FieldKind::utf8, &P::family_name, "The family's name, as the client report's cover shows it."},
      {"planner", FieldKind::utf8, &P::planner, "The planner who prepared the report."},
      {"firm", FieldKind::utf8, &P::firm, "The planner's firm."},
  };
  return fields;
}

// A missing other_parent_earnings means one parent, filing as head of household, whereas 0 means a
// second parent who earns nothing. The two cases must stay distinct. The key student_earnings also
// exists in cost_group_fields() with another meaning: there it covers one school year of one cost
// group, here one tax year of each child.
const std::vector<Field<PlanFinances>>& finances_fields() {
  using F = PlanFinances;
  static const std::vector<Field<F>> fields = {
      {"parent_earnings", FieldKind::number, &F::parent_earnings,
       "The first parent's earnings from work in the last tax year, dollars."},
      {"other_parent_earnings", FieldKind::number, &F::other_parent_earnings,
       "The second parent's earnings from work, dollars; left out: one parent (who\n"
       "files as head of household)."},
      {"adjusted_gross_income", FieldKind::number, &F::adjusted_gross_income,
       "The parents' adjusted gross income of the last tax year, dollars."},
      {"income_tax", FieldKind::number, &F::income_tax, "The parents' federal income tax paid, dollars."},
      {"untaxed_income", FieldKind::number, &F::untaxed_income,
       "Untaxed income the aid form asks for (tax-exempt interest, untaxed pensions\n"
       "and IRA payments), dollars."},
      {"assets", FieldKind::number, &F::assets,
       "The parents' cash, savings and investments outside the plan's accounts,\n"
       "dollars (not the home, not retirement accounts)."},
      {"family_size", FieldKind::whole, &F::family_size,
       "The people in the parents' household; left out: the parents and the plan's\n"
       "children.",
       0, {}, 2, 30},
      {"student_earnings", FieldKind::number, &F::student_earnings,
       "Each child's own earnings from work in a tax year, dollars."},
      {"income_growth_percent", FieldKind::number, &F::income_growth_percent,
       "How much the incomes grow, percent a year (left out: 0)."},
  };
  return fields;
}

// With the defaults in the help texts, stocks go from 80 to 20 percent over 15 years, which is 4
// points a year; bonds gain 40 points and cash 20, so the mix still adds up to 100. Five years
// before school, ten years into the glide, stocks stand at 80 - 10 * 4 = 40 percent.
const std::vector<Field<PlanGlidePath>>& glide_fields() {
  using G = PlanGlidePath;
  // This list serves the main risk table and a child's own one, so a key added here turns up in
  // keys_of() for both, and for the two scenario risk tables that reuse them.
  static const std::vector<Field<G>> fields = {
      {"start_mix", FieldKind::mix, &G::start_mix,
       "The parental account's mix until glide_years before school, percent:\n"
       "{ stocks = 80, bonds = 20, cash = 0 } unless set."},
      {"final_mix", FieldKind::mix, &G::final_mix,
       "The mix the account reaches, evenly, in the first school year and keeps:\n"
       "{ stocks = 20, bonds = 60, cash = 20 } unless set."},
      {"glide_years", FieldKind::whole, &G::glide_years,
       "The years before school over which the mix moves (15 unless set; 0 steps\n"
       "at school).",
       0, {}, 0, 51},
      {"student_start_mix", FieldKind::mix, &G::student_start_mix,
       "The student account's starting mix (the parental account's unless set)."},
      {"student_final_mix", FieldKind::mix, &G::student_final_mix, "The student account's final mix."},
      {"student_glide_years", FieldKind::whole, &G::student_glide_years, "The student account's glide years.", 0,
       {}, 0, 51},
  };
  return fields;
}

// One list for two places: keys_of() puts it into a scenario's own table and into the table of a
// child within a scenario. Some values read differently by place, as the help texts say: sum_now
// set for the family goes into the first child's account, and rollover_choice set for the family
// applies to every child after the first.
const std::vector<Field<ScenarioValues>>& scenario_value_fields() {
  using V = ScenarioValues;
  static const std::vector<Field<V>> fields = {
      {"inflation_rate", FieldKind::percent, &V::inflation_rate, "Educational cost inflation, percent a year."},
      {"student_growth_rate", FieldKind::percent, &V::student_growth_rate,
       "Student account after-tax growth rate, percent a year."},
      {"parental_growth_rate", FieldKind::percent, &V::parental_growth_rate,
       "Parental account after-tax growth rate, percent a year."},
      {"preset", FieldKind::text, &V::preset,
       "A school-type preset (zorplan presets lists them): its yearly cost and years\n"
       "fill the cost groups."},
      {"saving_from", FieldKind::whole, &V::saving_from, "The first calendar year of saving."},
      {"saving_to", FieldKind::whole, &V::saving_to, "The last calendar year of saving."},
      {"sum_now", FieldKind::money, &V::sum_now,
       "An extra deposit in the current year (for the family: into the first child's)."},
      {"rollover_choice", FieldKind::choice, &V::rollover_choice,
       "The rollover choice (for the family: of every child after the first)."},
      {"student_account_owner", FieldKind::word, &V::student_account_owner,
       "Who owns the student account, for the aid estimate: \"student\" or \"parent\".", 0, kAccountOwners},
  };
  return fields;
}

// Kept apart from scenario_value_fields() so that school_start_year is a key of a scenario's child
// only. has_key() finds it for TableKind::scenario_child and not for TableKind::scenario.
const std::vector<Field<ScenarioChild>>& scenario_child_fields() {
  using C = ScenarioChild;
  static const std::vector<Field<C>> fields = {
      {"school_start_year", FieldKind::start_year, &C::school_start_year,
       "The child's school start year (instead of its age or birth date)."},
  };
  return fields;
}

// The group key says which cost group the new cost belongs to, and counting starts at 1, so code
// that uses it as an index into a vector has to take 1 off first.
const std::vector<Field<ScenarioCostGroup>>& scenario_cost_group_fields() {
  using G = ScenarioCostGroup;
  static const std::vector<Field<G>> fields = {
      {"group", FieldKind::whole, &G::group, "The cost group, from 1."},
      {"present_cost", FieldKind::money, &G::present_cost, "Its cost of one school year in today's dollars."},
  };
  return fields;
}

namespace {

// Record is deduced from the argument, so this one template serves the lists of all record types.
// It keeps the order of the list and copies each key into a string of its own.
template <class Record>
std::vector<std::string> keys(const std::vector<Field<Record>>& fields) {
  std::vector<std::string> out;
  for (const auto& field : fields) out.emplace_back(field.key);
  return out;
}

}  // namespace

// Builds a new vector on each call: the keys from the field lists, plus the names of nested tables
// and other keys that have no field entry. A key that is missing here is unknown to has_key(),
// even if other code can read it. For a scenario's child the result has 13 keys: the child key, 1
// start year, 9 shared values, cost groups and risk.
std::vector<std::string> keys_of(TableKind table) {
  switch (table) {
    // The top level takes its keys from constants alone, as no field list describes it. A new
    // top-level table needs its key added to this line.
    case TableKind::top: return {kClientKey, kFamilyKey, kChildrenKey, kRiskKey, kScenariosKey, kSettingsKey};
    case TableKind::settings: return keys(settings_fields());
    case TableKind::family: {
      std::vector<std::string> out = keys(family_fields());
      out.emplace_back(kFinancesKey);
      return out;
    }
    case TableKind::finances: return keys(finances_fields());
    case TableKind::child: {
      std::vector<std::string> out = keys(child_fields());
      // Deposits, cost groups and risk have no entry in child_fields(), so they are added by hand.
      // kRiskKey is also a top-level key, but under a child it opens the smaller table,
      // TableKind::child_risk.
      out.emplace_back(kDepositsKey);
      out.emplace_back(kCostGroupsKey);
      out.emplace_back(kRiskKey);
      return out;
    }
    case TableKind::cost_group: return keys(cost_group_fields());
    case TableKind::risk: {
      std::vector<std::string> out = keys(risk_fields());
      // The vector returned by keys() is a temporary that lives until the loop ends, so the
      // references into it stay valid while they are copied. The main risk table ends up with 8 +
      // 6 = 14 keys; a child's risk table has just the 6 glide keys.
      for (const std::string& key : keys(glide_fields())) out.push_back(key);
      return out;
    }
    case TableKind::child_risk: return keys(glide_fields());
    case TableKind::client: return keys(client_fields());
    case TableKind::scenario: {
      std::vector<std::string> out = {kScenarioNameKey};
      for (const std::string& key : keys(scenario_value_fields())) out.push_back(key);
      out.emplace_back(kRiskKey);
      out.emplace_back(kChildrenKey);
      return out;
    }
    case TableKind::scenario_child: {
      std::vector<std::string> out = {kScenarioChildKey};
      for (const std::string& key : keys(scenario_child_fields())) out.push_back(key);
      for (const std::string& key : keys(scenario_value_fields())) out.push_back(key);
      out.emplace_back(kCostGroupsKey);
      out.emplace_back(kRiskKey);
      return out;
    }
    case TableKind::scenario_cost_group: return keys(scenario_cost_group_fields());
    // The scenario risk tables take exactly the keys of the plan's own risk tables. Calling
    // keys_of() again, one level deep, keeps them equal when a risk or glide key is added.
    case TableKind::scenario_risk: return keys_of(TableKind::risk);
    case TableKind::scenario_child_risk: return keys_of(TableKind::child_risk);
  }
  // The switch has no default, so compilers that check enum switches can warn when a new TableKind
  // has no case. A value without a case ends here with an empty list, and has_key() then answers
  // false for every key.
  return {};
}

// The comparison is exact and case-sensitive: "paths" is a key of the risk table, "Paths" is not.
// Each call builds the whole key list again and walks through it, so a caller with many lookups in
// one table does better to keep the result of keys_of().
bool has_key(TableKind table, std::string_view key) {
  for (const std::string& k : keys_of(table)) {
    if (k == key) return true;
  }
  return false;
}

// The wording follows TOML headers: single brackets for one table, double brackets for an entry in
// a list of tables. "the" goes with tables that occur once and "a" with those that can repeat,
// including a risk table that belongs to one child or scenario. The results are string literals,
// so callers need not copy or free them.
const char* table_label(TableKind table) {
  switch (table) {
    case TableKind::top: return "the top of the file";
    case TableKind::settings: return "the [settings] table";
    case TableKind::family: return "the [family] table";
    case TableKind::child: return "a [[children]] table";
    case TableKind::cost_group: return "a [[children.cost_groups]] table";
    case TableKind::risk: return "the [risk] table";
    case TableKind::child_risk: return "a [children.risk] table";
    case TableKind::client: return "the [client] table";
    case TableKind::scenario: return "a [[scenarios]] table";
    case TableKind::scenario_child: return "a [[scenarios.children]] table";
    case TableKind::scenario_cost_group: return "a [[scenarios.children.cost_groups]] table";
    case TableKind::scenario_risk: return "a [scenarios.risk] table";
    case TableKind::scenario_child_risk: return "a [scenarios.children.risk] table";
    case TableKind::finances: return "the [family.finances] table";
  }
  // A value without a case gives an empty string rather than a null pointer, so the result can
  // always be joined to other text.
  return "";
}

std::string child_path(std::size_t index_from_0) { return item_path(kChildrenKey, index_from_0); }

// Callers pass an index from 0 while the path counts from 1, the way a reader of the file would:
// list "children" with index 0 gives "children[1]". Adding 1 before the call would name the wrong
// item.
std::string item_path(const std::string& list, std::size_t index_from_0) {
  return list + "[" + std::to_string(index_from_0 + 1) + "]";
}

// Takes each byte as one code page 437 character, so the result can be longer than the input: byte
// 0x82 is é, which takes two bytes in UTF-8. The input must not be UTF-8 already, or each byte of
// a longer character would turn into a character of its own.
std::string utf8_of_bytes(std::string_view bytes) {
  std::string utf8;
  // The cast to unsigned char matters where plain char is signed: byte 0x82 would otherwise be
  // passed on as -126 instead of 130.
  for (char b : bytes) append_utf8(utf8, code_page_437_character(static_cast<unsigned char>(b)));
  return utf8;
}

// Works all or nothing: the first character without a code page 437 byte ends the conversion, and
// no partial text is returned. é becomes the single byte 0x82, while the euro sign gives nullopt
// and sets *bad to "U+20AC". The caller may pass null for bad when it does not need the reason; on
// success *bad is left as it was, so test the returned value and not that string.
std::optional<std::string> bytes_of_utf8(std::string_view utf8, std::string* bad) {
  const auto characters = decode_utf8(utf8);
  // Broken UTF-8 is reported with a fixed text, since there is no decoded character to name.
  if (!characters) {
    if (bad) *bad = "not UTF-8";
    return std::nullopt;
  }
  std::string bytes;
  for (char32_t c : *characters) {
    const auto byte = code_page_437_byte(c);
    // Tests whether a byte was found, not what its value is, so a character that maps to byte 0
    // would still count as found.
    if (!byte) {
      if (bad) {
        // Sixteen chars are enough: "U+", at most 8 hex digits for a 32-bit value and the closing
        // zero make 11. The format pads to four digits, so 0x101 is written as U+0101, and longer
        // values keep all their digits, as in U+1F600.
        char code[16];
        std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c));
        *bad = code;
      }
      return std::nullopt;
    }
    // Where char is signed, bytes from 128 up are stored as negative values. The bit pattern is
    // kept, and utf8_of_bytes() casts back to unsigned char before it looks the character up.
    bytes += static_cast<char>(*byte);
  }
  return bytes;
}

}  // namespace zor::planfile
