/*
 * Puts finished results into words, JSON and CSV: the family summary and the solved deposits.
 * Nothing is solved here; the functions choose wording, turn missing amounts into null or an empty
 * field, and add up the solved deposits for the family's total. A deposit is in one of three
 * states throughout: impossible with a reason, found (yearly is set), or beyond what a deposit
 * field holds (more_than). The CSV is built from the JSON values and one shared list of figure
 * columns, which the scenario differences use too, so names and null rules agree between them.
 */
#include "planning/summary_forms.h"

#include <cmath>
#include <cstdio>

#include "model/choices.h"
#include "planning/number_forms.h"

namespace zor::planning {

namespace {

using Json = nlohmann::ordered_json;

// The one way a raw amount enters the JSON. The overload for an optional gives null when there is
// no value, so a missing amount can't be mistaken for 0.
Json amount(double value) { return number_value(value); }
Json amount(const std::optional<double>& value) { return value ? Json(number_value(*value)) : Json(nullptr); }

// The text output and the JSON both use these two words, so a change here also changes the
// "account" value that readers of the JSON see.
std::string account_of(bool to_student) { return to_student ? "student" : "parental"; }

// Meant to follow an amount in a sentence: a single deposit reads "in 2030", a longer window "from
// 2026 to 2035 (10 deposits)" when deposits() gives 10.
std::string window_words(const DepositWindow& window) {
  if (window.deposits() == 1) return "in " + std::to_string(window.from_year);
  return "from " + std::to_string(window.from_year) + " to " + std::to_string(window.to_year) + " (" +
         std::to_string(window.deposits()) + " deposits)";
}

// The indent of lines that continue a labelled summary line. It is a plain char pointer, so
// whatever is added to it must already be a std::string; that is why the texts after it stand in
// parentheses or are wrapped in std::string.
const char* kIndent = "               ";

// Why a deposit can be "more than the record files hold", on two lines.
std::string fields_hold(const std::string& indent, SolvedDeposit::Limit limit = SolvedDeposit::Limit::largest) {
  // The two limits need different advice: here the sum itself could fit, but together with the
  // plan's own deposits it would not be a round amount; below, the size of the field is the bound.
  if (limit == SolvedDeposit::Limit::uneven_own_deposits) {
    return indent + "(above 99,999 a year a deposit field holds only round amounts,\n" + indent +
           "and the plan's own deposits of these years do not line up with them)\n";
  }
  return indent + "(a deposit field holds at most 999,000,000 a year,\n" + indent + "the plan's own deposits included)\n";
}

// A round amount's steps, said after it: " (in steps of 1,000: the record
// files hold round amounts above 99,999)".
std::string step_note(double step) {
  // A step of 1 means any whole amount can be stored, so there is nothing to explain. With 1,000
  // the note reads " (in steps of 1,000: ...)".
  if (step <= 1) return "";
  return " (in steps of " + whole_units(step) + ": above 99,999 the record files hold round amounts)";
}

std::string costs_line(const SummaryFigures& f, int current_year) {
  return summary_line("Costs", whole_units(f.cost_today) + " in " + std::to_string(current_year) + " money; " +
                                   whole_units(f.cost_when_paid) + " in the money of the years paid");
}

// funded_share is empty when there are no school costs, so that case must come before the
// dereference below. The note on the rollover is used only when the costs are fully paid.
std::string plan_line(const SummaryFigures& f, const std::string& surplus_note) {
  if (!f.funded_share) return summary_line("Plan", "no school costs");
  if (f.shortfall()) {
    return summary_line("Plan", "pays " + share_text(*f.funded_share) + " of them; " + whole_units(f.unpaid_costs) +
                                    " left unpaid (its yearly shortages)");
  }
  return summary_line("Plan", "pays all of them; " + whole_units(f.balance) + " is left at the end" + surplus_note);
}

// Writes two answers to a shortfall: one single sum, then a level yearly deposit. Each tests
// impossible first, then yearly, and takes more_than only when neither is set, since more_than has
// a meaning only then.
std::string closing_lines(const SummaryFigures& f, int current_year) {
  if (!f.shortfall()) return summary_line("To close it", "nothing: there is no shortfall");
  std::string out;
  const ClosingDeposit& now = f.one_sum_now;
  // "now" is said only if the window opens in the current year; a child whose saving starts in
  // 2030 gets "one sum of ... in 2030".
  const std::string when = now.window.from_year == current_year ? " now, in " : " in ";
  if (now.impossible) {
    out += summary_line("To close it", "no one sum in " + std::to_string(now.window.from_year) + " can: " + *now.impossible);
  } else if (now.yearly) {
    out += summary_line("To close it", "one sum of " + whole_units(*now.yearly) + when + std::to_string(now.window.from_year) +
                                           ", into the " + account_of(now.to_student_account) + " account");
    if (now.step > 1) out += kIndent + ("(in steps of " + whole_units(now.step) + ": above 99,999 the record files hold round amounts)\n");
  } else {
    out += summary_line("To close it", "one sum" + when + std::to_string(now.window.from_year) + ": more than " +
                                           whole_units(now.more_than) + ", more than the record files hold");
    out += fields_hold(kIndent, now.limit);
  }
  const ClosingDeposit& level = f.level;
  // Same window and same amount means the level deposit is the one sum again, so a reason is given
  // instead of repeating the figure. Two missing amounts also compare equal, which avoids saying
  // twice that the fields can't hold it. An impossible level deposit is left to the next branch,
  // which gives its reason.
  if (level.window == now.window && level.yearly == now.yearly && !level.impossible) {
    out += kIndent + std::string(now.window.from_year == current_year
                                     ? "(school starts this year or has started: no years to save first)\n"
                                     : "(no years to save in before school: one deposit)\n");
  } else if (level.impossible) {
    out += kIndent + ("no deposit a year " + window_words(level.window) + " can: " + *level.impossible + "\n");
  } else if (level.yearly) {
    // The comma ends this line because the monthly figure on the next one belongs to the same
    // sentence.
    out += kIndent + ("or " + whole_units(*level.yearly) + " a year " + window_words(level.window)) + ",\n";
    out += kIndent + (monthly_text(*level.yearly) + " a month to budget (the model is yearly)\n");
    if (level.step > 1) out += kIndent + ("(in steps of " + whole_units(level.step) + ": above 99,999 the record files hold round amounts)\n");
  } else {
    out += kIndent + ("or more than " + whole_units(level.more_than) + " a year " + window_words(level.window) + ",\n");
    out += kIndent + std::string("more than the record files hold\n");
    out += fields_hold(kIndent, level.limit);
  }
  return out;
}

std::string fall_spring_text(char fall_spring) {
  // The second line brings its own indent, so the caller adds kIndent before the first line only.
  return !splits_school_years(fall_spring)
             ? "Fall/Spring off: each school year paid in one calendar year"
             : "Fall/Spring on: each school year paid half in the year it starts,\n" + std::string(kIndent) +
                   "half in the next";
}

}  // namespace

// Builds the report child by child, each block in the order costs, plan, rollover, ways to close,
// assumptions, and then a family block from summary.family. The figures are printed as they come,
// so the summary must have been computed before.
std::string summary_text(const FamilySummary& summary) {
  std::string out = "Family summary on " + iso_date_text(summary.date) + " (plan year 1 is " +
                    std::to_string(summary.current_year) + "; the model counts whole years)\n";
  for (const ChildSummary& child : summary.children) {
    const ChildAssumptions& a = child.assumptions;
    const SummaryFigures& f = child.figures;
    const std::string name = child_name_text(child.name, child.child);
    // No school years is tested first, as neither a start year nor "in school" would make sense
    // then. The start year is kept as text in the record's own bytes and is converted before
    // printing.
    std::string school = a.school_years == 0 ? "no school years"
                         : a.already_in_school
                             ? "in school, " + std::to_string(a.school_years) + " school years to pay"
                             : "school from " + utf8_of_bytes(a.school_start_year) + ", " +
                                   std::to_string(a.school_years) + " school years";
    // A first cost year of 0 stands for no year in which costs are paid; the JSON writes null for
    // the same value.
    if (a.first_cost_year != 0) {
      school += ", paid " + std::to_string(a.first_cost_year) + " to " + std::to_string(a.last_cost_year);
    }
    out += "\n" + name + " (child " + std::to_string(child.child) + "): " + school + "\n";
    out += costs_line(f, summary.current_year);
    std::string surplus_note;
    // The note needs both a surplus and money that moves on. If something is also left over, it
    // names the part that moves, such as "(3,000 of it rolls over to the next child)"; if not, the
    // whole balance goes and no amount is repeated.
    if (!f.shortfall() && a.rolls_over > 0) {
      surplus_note = f.left_over > 0 ? " (" + whole_units(a.rolls_over) + " of it rolls over to the next child)"
                                     : " (it rolls over to the next child)";
    }
    out += plan_line(f, surplus_note);
    if (a.rollover_received > 0) {
      out += summary_line("Rollover", "takes " + whole_units(a.rollover_received) + " from the previous child's accounts");
    }
    out += closing_lines(f, summary.current_year);
    out += summary_line("Rests on", "costs rising " + percent_text(a.inflation_rate) + " a year; growth " +
                                        percent_text(a.parental_growth_rate) + " a year (parental account),");
    // The choice is stored as a letter; deposits_move_to_student turns it into yes or no, so no
    // letter is compared here.
    out += kIndent + (percent_text(a.student_growth_rate) + " (student account); deposits go to the " +
                      account_of(deposits_move_to_student(a.deposits_to_student)) + " account\n");
  }
  // Leaves before the family block, which would otherwise report on a plan of nobody.
  if (summary.children.empty()) return out + "\nThe plan has no children.\n";

  const SummaryFigures& f = summary.family;
  out += "\nFamily (" + std::to_string(summary.children.size()) +
         (summary.children.size() == 1 ? " child)\n" : " children)\n");
  out += costs_line(f, summary.current_year);
  // The family's surplus is told by left_over, not balance: a child's balance can include money
  // that rolls over to the next child, as the note above says, so it is not what the family ends
  // up with.
  out += f.shortfall() ? plan_line(f, "")
                       : summary_line("Plan", "pays all of them; " + whole_units(f.left_over) + " is left at the end");
  if (f.shortfall()) {
    // The family has no window of its own to describe, so the sums are introduced as the
    // children's added. One child without a possible sum makes the wording say that no one sum
    // serves every child.
    const ClosingDeposit& now = f.one_sum_now;
    out += now.impossible ? summary_line("To close it", "no one sum for every child: " + *now.impossible)
           : now.yearly   ? summary_line("To close it", "one sum of " + whole_units(*now.yearly) + " now, in " +
                                                            std::to_string(now.window.from_year) + " (the children's added)")
                          : summary_line("To close it", "one sum now: more than " + whole_units(now.more_than) +
                                                            ", more than the record files hold");
    // Only the two cases without an amount are written here; when there is a level deposit, the
    // loop below writes it from the schedule, and in these two cases the schedule is taken as
    // empty.
    if (f.level.impossible) {
      out += kIndent + ("no level deposit for every child: " + *f.level.impossible + "\n");
    } else if (!f.level.yearly) {
      out += kIndent + ("or more than " + whole_units(f.level.more_than) + " a year, more than the deposit fields hold\n");
    }
    // The family's level deposits year by year: a line for each stretch of
    // years with the same sum, as the children's windows end.
    const std::vector<FamilyYear>& schedule = f.level.yearly ? summary.level_schedule : std::vector<FamilyYear>{};
    // i is the first year of a stretch and j its last. With 500 in 2026 to 2028 and 300 in 2029
    // and 2030, the lines read "or 500 a year from 2026 to 2028" and "then 300 a year from 2029 to
    // 2030".
    for (std::size_t i = 0; i < schedule.size();) {
      std::size_t j = i;
      // The year must follow on as well as the sum: equal deposits in 2026 and 2028 with no entry
      // for 2027 give two lines, as one range would promise a deposit in the gap.
      while (j + 1 < schedule.size() && schedule[j + 1].deposit == schedule[i].deposit &&
             schedule[j + 1].year == schedule[j].year + 1) {
        ++j;
      }
      const int first = schedule[i].year, last = schedule[j].year;
      const std::string years = first == last ? "in " + std::to_string(first)
                                              : "from " + std::to_string(first) + " to " + std::to_string(last);
      out += kIndent + std::string(i == 0 ? "or " : "then ") + whole_units(schedule[i].deposit) + " a year " + years +
             " (" + monthly_text(schedule[i].deposit) + (i == 0 ? " a month to budget)" : " a month)") +
             (j + 1 < schedule.size() ? ",\n" : "\n");
      // Moves on to the first year not yet written; j is at least i, so the loop always advances.
      i = j + 1;
    }
  } else {
    out += summary_line("To close it", "nothing: there is no shortfall");
  }
  out += summary_line("Rests on", "the date " + iso_date_text(summary.date) + " and the children's assumptions above;");
  out += kIndent + (fall_spring_text(summary.fall_spring) + ";\n");
  out += kIndent + std::string("each child solved with the deposits found for those before it in\n");
  out += kIndent + std::string("the plan (what rolls over to the next child counts)\n");
  out += "\nThe share paid is (costs when paid - what is left unpaid) / costs when paid.\n";
  return out;
}

namespace {

// A text for a person of an amount that may be missing.
Json units_display(const std::optional<double>& value) { return value ? Json(whole_units(*value)) : Json(nullptr); }

// The texts a page can show as they are, next to the raw numbers of deposit_json. The null rules
// match those of the raw fields, so a number and its text are missing together.
Json deposit_display(const ClosingDeposit& deposit) {
  Json out;
  out["yearly"] = units_display(deposit.yearly);
  out["monthly"] = deposit.yearly ? Json(monthly_text(*deposit.yearly)) : Json(nullptr);
  out["more_than"] = deposit.yearly || deposit.impossible ? Json(nullptr) : Json(whole_units(deposit.more_than));
  out["years"] = years_text(deposit.window.from_year, deposit.window.to_year);
  out["step"] = whole_units(deposit.step);
  return out;
}

}  // namespace

// One shape for the children's deposits and the family's. Of yearly, more_than and impossible, a
// reader should look at impossible and yearly first: more_than is null unless both are missing.
Json deposit_json(const ClosingDeposit& deposit) {
  Json out;
  out["from_year"] = deposit.window.from_year;
  out["to_year"] = deposit.window.to_year;
  out["deposits"] = deposit.window.deposits();
  out["yearly"] = amount(deposit.yearly);
  out["monthly"] = amount(deposit.monthly());
  out["unrounded"] = amount(deposit.unrounded);
  out["more_than"] = deposit.yearly || deposit.impossible ? Json(nullptr) : amount(deposit.more_than);
  // "both" is tested first because to_student_account can name only one account.
  out["account"] = deposit.both_accounts ? "both" : account_of(deposit.to_student_account);
  out["step"] = amount(deposit.step);
  out["impossible"] = deposit.impossible ? Json(*deposit.impossible) : Json(nullptr);
  out["display"] = deposit_display(deposit);
  return out;
}

namespace {

Json figures_json(const SummaryFigures& f) {
  Json out;
  out["cost_today"] = amount(f.cost_today);
  out["cost_when_paid"] = amount(f.cost_when_paid);
  out["unpaid_costs"] = amount(f.unpaid_costs);
  out["funded_share_percent"] = amount(f.funded_share);
  // Only two words exist: whatever shortfall() does not report is a "surplus", including a plan
  // that comes out exactly even.
  out["outcome"] = f.shortfall() ? "shortfall" : "surplus";
  out["balance"] = amount(f.balance);
  out["left_over"] = amount(f.left_over);
  out["one_sum_now"] = deposit_json(f.one_sum_now);
  out["level_deposit"] = deposit_json(f.level);
  Json display;
  display["cost_today"] = whole_units(f.cost_today);
  display["cost_when_paid"] = whole_units(f.cost_when_paid);
  display["unpaid_costs"] = whole_units(f.unpaid_costs);
  // Null when there are no school costs, like the raw share above, rather than a percentage of
  // nothing.
  display["funded_share_percent"] = f.funded_share ? Json(share_text(*f.funded_share)) : Json(nullptr);
  display["balance"] = whole_units(f.balance);
  display["left_over"] = whole_units(f.left_over);
  out["display"] = display;
  return out;
}

}  // namespace

// figures_json is private to this source file; this is the door for callers outside it, with the
// same result.
Json figures_json_value(const SummaryFigures& f) { return figures_json(f); }

Json choice_meanings_json() {
  Json out;
  for (const ChoiceMeanings* choice : kChoices) {
    // Both start as an explicit empty object and array, so a choice without any yes letter still
    // gives [] and not null.
    Json letters = Json::object(), yes = Json::array();
    for (const ChoiceLetter& l : choice->letters) {
      letters[std::string(1, l.letter)] = l.meaning;
      // The yes list lets a reader tell which letters count as agreement without knowing the
      // letters themselves.
      if (l.yes) yes.push_back(std::string(1, l.letter));
    }
    out[std::string(choice->key)] = {{"letters", letters}, {"yes", yes}};
  }
  return out;
}

namespace {

std::string choice(char c) { return std::string(1, c); }

// summary_csv picks some of these entries by key, so a key renamed or dropped here has to change
// in its kAssumptions list too.
Json assumptions_json(const ChildAssumptions& a) {
  Json out;
  out["school_start_year"] = utf8_of_bytes(a.school_start_year);
  out["already_in_school"] = a.already_in_school;
  out["school_years"] = a.school_years;
  // 0 is the model's mark for no cost year; null keeps a reader from taking it for a calendar
  // year.
  out["first_cost_year"] = a.first_cost_year == 0 ? Json(nullptr) : Json(a.first_cost_year);
  out["last_cost_year"] = a.last_cost_year == 0 ? Json(nullptr) : Json(a.last_cost_year);
  out["inflation_rate"] = amount(a.inflation_rate);
  out["parental_growth_rate"] = amount(a.parental_growth_rate);
  out["student_growth_rate"] = amount(a.student_growth_rate);
  out["deposits_to_student"] = choice(a.deposits_to_student);
  out["first_withdrawal_account"] = choice(a.first_withdrawal_account);
  out["rollover_choice"] = choice(a.rollover_choice);
  out["rollover_received"] = amount(a.rollover_received);
  out["rolls_over"] = amount(a.rolls_over);
  out["saving_from"] = a.saving.from_year;
  out["saving_to"] = a.saving.to_year;
  Json display;
  display["inflation_rate"] = percent_text(a.inflation_rate);
  display["parental_growth_rate"] = percent_text(a.parental_growth_rate);
  display["student_growth_rate"] = percent_text(a.student_growth_rate);
  display["saving_years"] = years_text(a.saving.from_year, a.saving.to_year);
  display["rollover_received"] = whole_units(a.rollover_received);
  display["rolls_over"] = whole_units(a.rolls_over);
  // The raw fields above keep the one-letter choices; their meanings come from the same tables as
  // choice_meanings_json, so the two can't say different things.
  display["deposits_to_student"] = kDepositsToStudentChoice.meaning_of(a.deposits_to_student);
  display["first_withdrawal_account"] = kFirstWithdrawalChoice.meaning_of(a.first_withdrawal_account);
  display["rollover_choice"] = kRolloverChoice.meaning_of(a.rollover_choice);
  out["display"] = display;
  return out;
}

// A deposit's columns: NAME_from_year, NAME_to_year, NAME_deposits, NAME
// (the yearly figure), NAME_monthly, NAME_unrounded, NAME_more_than.
void add_deposit_columns(std::vector<FigureColumn>& columns, const char* prefix, ClosingDeposit SummaryFigures::*which) {
  // The same set of columns serves any deposit of SummaryFigures; `which` is a pointer to member
  // that says which one to read. With the prefix "level_deposit" the yearly amount stands under
  // the bare name.
  const std::string base = prefix;
  const std::pair<std::string, std::function<Json(const ClosingDeposit&)>> parts[] = {
      {base + "_from_year", [](const ClosingDeposit& d) { return Json(d.window.from_year); }},
      {base + "_to_year", [](const ClosingDeposit& d) { return Json(d.window.to_year); }},
      {base + "_deposits", [](const ClosingDeposit& d) { return Json(d.window.deposits()); }},
      {base, [](const ClosingDeposit& d) { return amount(d.yearly); }},
      {base + "_monthly", [](const ClosingDeposit& d) { return amount(d.monthly()); }},
      {base + "_unrounded", [](const ClosingDeposit& d) { return amount(d.unrounded); }},
      {base + "_more_than",
       [](const ClosingDeposit& d) { return d.yearly || d.impossible ? Json(nullptr) : amount(d.more_than); }},
      {base + "_step", [](const ClosingDeposit& d) { return amount(d.step); }},
  };
  for (const auto& [name, value] : parts) {
    // Both are captured by value: the parts array is gone once this function returns, while the
    // columns live on in a static list.
    columns.push_back({name, [which, value](const SummaryFigures& f) { return value(f.*which); }});
  }
}

// Null becomes an empty field, which a spreadsheet reads as missing and not as 0. Strings must be
// caught before the last line, since dump() would put JSON quotes around them; what reaches it
// here are the whole numbers.
std::string csv_text(const Json& value) {
  if (value.is_null()) return "";
  if (value.is_boolean()) return value.get<bool>() ? "1" : "0";
  if (value.is_string()) return csv_field(value.get<std::string>());
  if (value.is_number_float()) return number_text(value.get<double>());
  return value.dump();
}

}  // namespace

// Built once and shared by the CSV header, the CSV rows and figure_differences. The order here is
// the column order, so the header and its values stay in line; inserting a column shifts those
// after it for anyone reading by position.
const std::vector<FigureColumn>& summary_figure_columns() {
  static const std::vector<FigureColumn> columns = [] {
    std::vector<FigureColumn> out = {
        {"cost_today", [](const SummaryFigures& f) { return amount(f.cost_today); }},
        {"cost_when_paid", [](const SummaryFigures& f) { return amount(f.cost_when_paid); }},
        {"unpaid_costs", [](const SummaryFigures& f) { return amount(f.unpaid_costs); }},
        {"funded_share_percent", [](const SummaryFigures& f) { return amount(f.funded_share); }},
        {"outcome", [](const SummaryFigures& f) { return Json(f.shortfall() ? "shortfall" : "surplus"); }},
        {"balance", [](const SummaryFigures& f) { return amount(f.balance); }},
        {"left_over", [](const SummaryFigures& f) { return amount(f.left_over); }},
    };
    add_deposit_columns(out, "one_sum_now", &SummaryFigures::one_sum_now);
    add_deposit_columns(out, "level_deposit", &SummaryFigures::level);
    return out;
  }();
  return columns;
}

// Scenario minus base, so a positive number means the scenario's is larger: unpaid costs of 12,000
// against 10,000 give 2000. Year columns are subtracted too, 2030 against 2028 giving 2.
Json figure_differences(const SummaryFigures& scenario, const SummaryFigures& base) {
  Json out;
  for (const FigureColumn& column : summary_figure_columns()) {
    const Json a = column.value(scenario), b = column.value(base);
    // Skips a column only if the scenario's value is a word, such as the outcome. A null on either
    // side against a number, or on both, still gets an entry, which is null, so a missing amount
    // is not treated as 0 in a subtraction.
    if (!a.is_number() && !b.is_number() && !a.is_null()) continue;  // a word: no difference
    out[column.name] = a.is_number() && b.is_number() ? amount(a.get<double>() - b.get<double>()) : Json(nullptr);
  }
  return out;
}

// The full summary as one JSON value, for callers that embed it; summary_json adds only the text
// form. Names are converted to UTF-8 here because the JSON library refuses to dump invalid UTF-8.
Json summary_json_value(const FamilySummary& summary) {
  Json out;
  out["schema_version"] = kSummarySchemaVersion;
  out["date"] = iso_date_text(summary.date);
  out["current_year"] = summary.current_year;
  out["fall_spring"] = choice(summary.fall_spring);
  out["display"] = {{"fall_spring", kFallSpringChoice.meaning_of(summary.fall_spring)}};
  out["children"] = Json::array();
  for (const ChildSummary& child : summary.children) {
    Json c;
    c["child"] = child.child;
    c["name"] = utf8_of_bytes(child.name);
    c["figures"] = figures_json(child.figures);
    c["assumptions"] = assumptions_json(child.assumptions);
    out["children"].push_back(c);
  }
  Json family;
  family["children"] = summary.children.size();
  family["figures"] = figures_json(summary.family);
  family["level_schedule"] = Json::array();
  // Written whatever the state of the family's level deposit, whereas the text shows the schedule
  // only when that deposit has an amount.
  for (const FamilyYear& year : summary.level_schedule) {
    family["level_schedule"].push_back(
        {{"year", year.year},
         {"deposit", amount(year.deposit)},
         {"display", {{"deposit", whole_units(year.deposit)}, {"monthly", monthly_text(year.deposit)}}}});
  }
  out["family"] = family;
  return out;
}

std::string summary_json(const FamilySummary& summary) { return summary_json_value(summary).dump(2) + "\n"; }

std::string summary_csv(const FamilySummary& summary) {
  // These keys are both the column headings and the lookups into assumptions_json, so each must
  // exist there: the lookup is on a const value, which can't add a missing key.
  static const char* const kAssumptions[] = {"school_start_year",   "school_years",        "inflation_rate",
                                             "parental_growth_rate", "student_growth_rate", "deposits_to_student",
                                             "rollover_choice"};
  std::string out = "child,name";
  for (const FigureColumn& column : summary_figure_columns()) out += "," + column.name;
  for (const char* key : kAssumptions) out += std::string(",") + key;
  out += ",date,fall_spring\r\n";
  // The date and the fall/spring choice belong to the whole run and end each row alike, with the
  // CRLF that CSV rows customarily have.
  const std::string run = "," + iso_date_text(summary.date) + "," + choice(summary.fall_spring) + "\r\n";
  for (const ChildSummary& child : summary.children) {
    out += std::to_string(child.child) + "," + csv_field(utf8_of_bytes(child.name));
    for (const FigureColumn& column : summary_figure_columns()) out += "," + csv_text(column.value(child.figures));
    const Json assumptions = assumptions_json(child.assumptions);
    for (const char* key : kAssumptions) out += "," + csv_text(assumptions[key]);
    out += run;
  }
  // The family row says "family" in the child column and leaves the name empty: the comma here
  // closes the first field, and the one before the first figure closes the empty name.
  out += "family,";
  for (const FigureColumn& column : summary_figure_columns()) out += "," + csv_text(column.value(summary.family));
  // Assumptions belong to a child, so the family gets one empty field for each, which keeps its
  // row as wide as the header.
  for (std::size_t i = 0; i < std::size(kAssumptions); ++i) out += ",";
  return out + run;
}

// ---------------------------------------------------------------------------

namespace {

Json year_json(const YearBalance& year) {
  return {{"plan_year", year.plan_year},
          {"calendar_year", year.calendar_year},
          {"fund_ending_balance", amount(year.fund_ending_balance)}};
}

// Two decimals, because the point of these balances is on which side of 0 they fall: -0.40 is a
// shortage that whole units would hide.
std::string balance_text(double value) { return amount_with_decimals(value, 2); }

}  // namespace

// Each child ends in one of three texts: no amount fits the fields, no deposit is needed, or the
// deposit with its proof. The family line follows only if asked for and if there is more than one
// child.
std::string solve_text(const std::vector<SolvedDeposit>& solved, bool family) {
  std::string out;
  double total = 0;
  bool complete = true;
  for (const SolvedDeposit& s : solved) {
    const std::string who = child_name_text(s.name, s.child) + " (child " + std::to_string(s.child) + ")";
    const std::string account = "into the " + account_of(s.to_student_account) + " account,";
    // No yearly amount means even the largest storable deposit leaves a shortage. The last line of
    // this text shows it by the balance the worst year still has with that deposit. The family
    // total can't be given either, so complete is cleared.
    if (!s.yearly) {
      complete = false;
      out += who + ": more than " + whole_units(s.fields_hold) + " a year " + window_words(s.window) + ",\n";
      out += "  more than the record files hold\n" + fields_hold("  ", s.limit);
      out += "  with " + whole_units(s.fields_hold) + " a year, " + std::to_string(s.worst_year.calendar_year) +
             " still ends at " + balance_text(s.worst_year.fund_ending_balance) + "\n";
      continue;
    }
    total += *s.yearly;
    // A deposit of 0 counts as found and leaves the total complete; it only gets a different
    // sentence.
    if (*s.yearly == 0) {
      out += who + ": no shortage, no deposit needed";
      // A calendar year of 0 marks that there is no worst year to name.
      if (s.worst_year.calendar_year != 0) {
        out += " (the worst year, " + std::to_string(s.worst_year.calendar_year) + ", ends at " +
               balance_text(s.worst_year.fund_ending_balance) + ")";
      }
      out += "\n";
      continue;
    }
    out += who + ": " + whole_units(*s.yearly) + " a year " + window_words(s.window) + step_note(s.step) + "\n";
    out += "  " + account + " closes the shortfall of " + whole_units(s.unpaid_before) + ";\n";
    // When no unrounded amount was kept, the rounded one stands in for it, so the line is never
    // without a figure.
    out += "  unrounded " + amount_with_decimals(s.unrounded.value_or(*s.yearly), 2) + " a year; " +
           monthly_text(*s.yearly) + " a month to budget\n";
    out += "  with it the worst year, " + std::to_string(s.worst_year.calendar_year) + ", ends at " +
           balance_text(s.worst_year.fund_ending_balance);
    // The pair shows that the deposit is the smallest that works: with it the worst year holds,
    // with one_less it falls short. It is left out when there is no result for a smaller deposit.
    if (s.worst_year_one_less) {
      out += ";\n  with " + whole_units(s.one_less) + " a year, " +
             std::to_string(s.worst_year_one_less->calendar_year) + " ends at " +
             balance_text(s.worst_year_one_less->fund_ending_balance) + " (a shortage)";
    }
    out += "\n";
  }
  // The total adds the yearly sums whatever the children's windows are, hence the words "while
  // every child's deposits run": once one window ends, less is due.
  if (family && solved.size() > 1) {
    out += complete ? "Family: " + whole_units(total) + " a year while every child's deposits run (" +
                          monthly_text(total) + " a month to budget),\n  children solved in file order\n"
                    : "Family: more than the deposit fields hold for some child\n";
  }
  return out;
}

// The JSON counterpart of solve_text, with the current year taken from the date. It gives the
// children's states as fields instead of sentences, and nulls tell them apart.
Json solve_json_value(const std::vector<SolvedDeposit>& solved, const CalendarDate& date, bool family) {
  Json out;
  out["schema_version"] = kSolveSchemaVersion;
  out["date"] = iso_date_text(date);
  out["current_year"] = date.year;
  out["children"] = Json::array();
  double total = 0;
  bool complete = true;
  for (const SolvedDeposit& s : solved) {
    Json c;
    c["child"] = s.child;
    c["name"] = utf8_of_bytes(s.name);
    c["from_year"] = s.window.from_year;
    c["to_year"] = s.window.to_year;
    c["deposits"] = s.window.deposits();
    c["account"] = account_of(s.to_student_account);
    c["unpaid_before"] = amount(s.unpaid_before);
    c["yearly"] = amount(s.yearly);
    c["monthly"] = amount(s.monthly());
    c["unrounded"] = amount(s.unrounded);
    // fields_hold takes the part of more_than here, and only when no deposit was found; otherwise
    // a reader could take the limit for a result.
    c["more_than"] = s.yearly ? Json(nullptr) : amount(s.fields_hold);
    c["step"] = amount(s.step);
    c["worst_year"] = year_json(s.worst_year);
    c["worst_year_one_less"] = s.worst_year_one_less ? year_json(*s.worst_year_one_less) : Json(nullptr);
    // Tied to worst_year_one_less, not to its own value, so the amount and the year it leads to
    // are present or missing together.
    c["one_less"] = s.worst_year_one_less ? amount(s.one_less) : Json(nullptr);
    c["model_runs"] = s.model_runs;
    // The display's unrounded falls back to the yearly amount as the text does, while the raw
    // field above stays null if there was none.
    c["display"] = {{"yearly", units_display(s.yearly)},
                    {"monthly", s.yearly ? Json(monthly_text(*s.yearly)) : Json(nullptr)},
                    {"unrounded", s.yearly ? Json(amount_with_decimals(s.unrounded.value_or(*s.yearly), 2)) : Json(nullptr)},
                    {"unpaid_before", whole_units(s.unpaid_before)},
                    {"years", years_text(s.window.from_year, s.window.to_year)}};
    out["children"].push_back(c);
    if (s.yearly) {
      total += *s.yearly;
    } else {
      complete = false;
    }
  }
  // Present even for a single child when the family is asked for, unlike the line in the text.
  // With 1,200 and 600 a year it gives 1800 yearly and 150 monthly; one child without an amount
  // turns both into null, as a partial sum would look like the whole.
  if (family) {
    out["family"] = {{"yearly", complete ? amount(total) : Json(nullptr)},
                     {"monthly", complete ? amount(total / 12) : Json(nullptr)},
                     {"solved_in_file_order", true},
                     {"display",
                      {{"yearly", complete ? Json(whole_units(total)) : Json(nullptr)},
                       {"monthly", complete ? Json(monthly_text(total)) : Json(nullptr)}}}};
  } else {
    // An explicit null keeps the key in place, so a reader finds "family" whichever way the solve
    // was asked for.
    out["family"] = nullptr;
  }
  return out;
}

std::string solve_json(const std::vector<SolvedDeposit>& solved, const CalendarDate& date, bool family) {
  return solve_json_value(solved, date, family).dump(2) + "\n";
}

}  // namespace zor::planning
