/*
 * Feeds plan texts to check_plan with the date held at 2026-03-05 and compares the findings word
 * for word. The tables build their texts from one clean plan held in parts, so a case swaps some
 * parts and expects just the findings that the swap causes. A text goes through a TOML or JSON
 * reader first, and the document that comes out is what gets checked. Two tables cover warnings
 * and errors, and further tests cover where a finding points and JSON input. The last test damages
 * sample texts at random and accepts either a refusal or a checked plan.
 */
#include "planning/plan_checks.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "planfile/plan_document.h"

namespace zor::planning {
namespace {

// Fixed, because the expected messages contain years counted from it. Plan year 1 is 2026, so a
// start in 2027 is plan year 2 and one in 2080 is plan year 2080 - 2026 + 1 = 55. Another date
// here would need new expected texts.
const CalendarDate kToday{2026, 3, 5};

// A plan that is clean on 2026-03-05: Mira starts four years of school in
// 2035 (plan year 10), and two deposits are listed. A case changes a part.
class Mira {
 public:
  // The value replaces the whole part and is not added to it. A case that passes only a
  // fall_spring line therefore drops the two growth and inflation rates, and one that adds a field
  // to the child has to repeat school_start_year.
  Mira family(std::string v) const { return with(&Mira::family_, std::move(v)); }
  // Takes the TOML source of the value, quotes included, so that a case can write escapes and
  // leading or trailing blanks exactly.
  Mira name(std::string v) const { return with(&Mira::name_, std::move(v)); }
  Mira child(std::string v) const { return with(&Mira::child_, std::move(v)); }
  Mira deposits(std::string v) const { return with(&Mira::deposits_, std::move(v)); }
  Mira costs(std::string v) const { return with(&Mira::costs_, std::move(v)); }
  // Lands at the very end, after the cost group, so the text has to open with a table header of
  // its own. A bare key would be read as part of the last cost group.
  Mira rest(std::string v) const { return with(&Mira::rest_, std::move(v)); }

  std::string text() const {
    // The order matters, since a TOML key belongs to the header above it. The child's fields and
    // annual_deposits must stand before [[children.cost_groups]], or they would become keys of the
    // cost group.
    return "[family]\n" + family_ + "\n[[children]]\nname = " + name_ + "\n" + child_ +
           "\nannual_deposits = " + deposits_ + "\n[[children.cost_groups]]\n" + costs_ + "\n" + rest_;
  }

 private:
  // Copies the plan, then sets the one part that the member pointer selects. The object it is
  // called on stays as it was, and calls can be chained: each works on the copy the last one
  // returned.
  Mira with(std::string Mira::*part, std::string v) const {
    Mira m = *this;
    m.*part = std::move(v);
    return m;
  }

  // No fall_spring is set here, yet cases that keep this part expect the finding for "Y", so they
  // rely on "Y" being what an unset field means.
  std::string family_ = "inflation_rate = 5\nstudent_growth_rate = 6\n";
  std::string name_ = "\"Mira\"";
  std::string child_ = "school_start_year = 2035";
  std::string deposits_ = "[5000, 5000]";
  std::string costs_ = "present_cost = 24000\nyears = 4";
  std::string rest_;
};

using Found = std::vector<std::pair<std::string, std::string>>;  // kind, message

// Keeps kind and message in the order check_plan gave them. The vectors are compared whole, so an
// extra, missing or reordered finding fails a case. Level, path and line are dropped here and
// tested further down.
Found found(const std::string& text) {
  const CheckedPlan checked = check_plan(read_plan_document(text), kToday);
  Found out;
  for (const PlanCheck& check : checked.checks) out.emplace_back(check.kind, check.message);
  return out;
}

// The tables rest on this: as the base plan yields nothing, a finding in a case must come from the
// parts that the case changed.
TEST(PlanChecks, TheBasePlanIsClean) { EXPECT_EQ(found(Mira().text()), Found{}); }

TEST(PlanChecks, EachWarningSaysWhatTheReportWillDo) {
  // Shared by the cases whose child counts as already in school while fall_spring is "Y": a start
  // year of "35", no start year, and a third-year student. Four whole years plus the extra half in
  // plan year 2 make the 4.5.
  const std::string fall_spring_in_school =
      "child 1 (Mira): already in school with fall_spring \"Y\": the report charges the whole present cost in plan "
      "year 1 and half a year's cost again in plan year 2, so 4 school years cost 4.5 years of costs";
  const struct {
    std::string text;
    // An empty list means the plan must pass without a finding. Several cases set fall_spring to
    // "N" so that a child already in school brings only the start-year finding and not the
    // Fall/Spring one as well.
    Found expected;
  } cases[] = {
      {Mira().child("school_start_year = 2035\ninflation_rate = 0.05").text(),
       {{"percent-as-fraction", "child 1 (Mira), inflation_rate: 0.05 is read as 0.05 %; for 5 % write 5"}}},
      {Mira().family("student_growth_rate = 0.065\n").text(),  // the family's value, replacing the 6
       {{"percent-as-fraction",
         "[family] student_growth_rate: 0.065 is read as 0.065 %; for 6.5 % write 6.5 (every child that sets no "
         "student_growth_rate of its own takes it)"}}},
      {Mira()
           .child("school_start_year = 2035\nparental_growth_rate = 0.5\ntrust_yield = 0.04\ntrust_assets = 1000")
           .text(),
       {{"percent-as-fraction", "child 1 (Mira), parental_growth_rate: 0.5 is read as 0.5 %; for 50 % write 50"},
        {"percent-as-fraction", "child 1 (Mira), trust_yield: 0.04 is read as 0.04 %; for 4 % write 4"}}},
      {Mira().child("school_start_year = \"35\"").text(),
       {{"start-year-not-a-year",
         "child 1 (Mira), school_start_year: \"35\" is not a four-digit year; the report reads it as the year 35, "
         "before 2026, and counts the child as already in school; for 2035 write 2035"},
        {"fall-spring-in-school", fall_spring_in_school}}},
      {Mira().family("fall_spring = \"N\"\n").child("school_start_year = \"&H7EB\"").text(),  // 2027, written otherwise
       {{"start-year-not-a-year",
         "child 1 (Mira), school_start_year: \"&H7EB\" is not a four-digit year; the report reads it as the year "
         "2027"}}},
      {Mira().child("").text(),
       {{"no-start-year",
         "child 1 (Mira): no school start year (school_start_year, age or birth_date); the report counts the child "
         "as already in school"},
        {"fall-spring-in-school", fall_spring_in_school}}},
      {Mira().family("fall_spring = \"N\"\n").child("school_start_year = \"   \"").text(),
       {{"no-start-year",
         "child 1 (Mira): no school start year (school_start_year, age or birth_date); the report counts the child "
         "as already in school"}}},
      {Mira().family("fall_spring = \"N\"\n").child("school_start_year = 2024").text(),
       {{"started-in-year-1",
         "child 1 (Mira), school_start_year: school started in 2024, before 2026, and year_of_school_at_start is 1: "
         "the report charges every school year of the cost groups from 2026 on, as if the child were starting "
         "school now; for a child already in school, list only the school years still to come and set "
         "year_of_school_at_start to the child's year of school now"}}},
      {Mira().family("fall_spring = \"N\"\n").child("age = 20").text(),  // 2026 + 18 - 20
       {{"started-in-year-1",
         "child 1 (Mira), age: school started in 2024, before 2026, and year_of_school_at_start is 1: the report "
         "charges every school year of the cost groups from 2026 on, as if the child were starting school now; for "
         "a child already in school, list only the school years still to come and set year_of_school_at_start to "
         "the child's year of school now"}}},
      {Mira().family("fall_spring = \"N\"\n").child("school_start_year = 2024\nyear_of_school_at_start = 3").text(),
       {}},
      {Mira().child("school_start_year = 2024\nyear_of_school_at_start = 3").text(),
       {{"fall-spring-in-school", fall_spring_in_school}}},
      {Mira().child("school_start_year = 2026").text(), {}},  // starting this year: half in plan year 1 only
      {Mira().costs("present_cost = 24000\nyears = 0\n[[children.cost_groups]]\nyears = -1").text(),
       {{"no-school-years",
         "child 1 (Mira), cost_groups: no cost group has years above 0, so the report shows no school costs for "
         "the child"}}},
      {Mira().child("school_start_year = 2027").deposits("[1, 2, 3, 4, 5, 6, 7, 8]").text(),
       {{"unused-deposits",
         "child 1 (Mira), annual_deposits: the funding account table ends in plan year 6 (2031), so no account "
         "takes the deposits listed for plan years 7 to 8; the cash flow summary still lists those up to plan year "
         "7 as paid"}}},
      {Mira().deposits("[5000, 5000, 0, 0]").text(), {}},
      {Mira().deposits("[12,500]").text(),
       {{"list-thousands",
         "child 1 (Mira), annual_deposits: [12,500] is read as two deposits, 12 and 500; for one deposit of 12500 "
         "write 12500 or 12_500"}}},
      {Mira().name("\"Mira Ann\"").text(),
       {{"name-cut", "child 1 (Mira Ann), name: the report prints only the part before the first blank, \"MIRA\""}}},
      {Mira().name("\"Mira \"").text(), {}},
      {Mira().name("\" Mira\"").text(),
       {{"name-cut", "child 1 ( Mira), name: the name starts with a blank, so the report prints no name"}}},
      {Mira().name("\"Jos\u00e9\"").text(),
       {{"name-changed",
         "child 1 (Jos\u00e9), name: the report prints it as \"JOSb\" (\u00e9 as b): it lowers every character "
         "code above 96 by 32, which makes capitals only of a to z"}}},
      {Mira().name("\"{\u00c4a}\"").text(),  // 0x8E
       {{"name-changed",
         "child 1 ({\u00c4a}), name: the report prints it as \"[nA]\" ({ as [, \u00c4 as n, } as ]): it lowers "
         "every character code above 96 by 32, which makes capitals only of a to z"}}},
      {Mira().family("fall_spring = \"y\"\n").text(),
       {{"choice",
         "[family] fall_spring: \"y\" is read as \"Y\": the Fall/Spring adjustment is on; only \"N\" turns it "
         "off"}}},
      {Mira().child("school_start_year = 2035\ndeposits_to_student = \"y\"\nfirst_withdrawal_account = \"n\"").text(),
       {{"choice",
         "child 1 (Mira), deposits_to_student: \"y\" is neither \"Y\" nor \"N\": the report moves the deposits to "
         "the student account, as for \"Y\", but counts them neither in the planned parental contributions nor in "
         "the cash flow summary"},
        {"choice",
         "child 1 (Mira), first_withdrawal_account: \"n\" is neither \"Y\" nor \"N\": the report pays the costs "
         "first from the parental account, as for \"Y\", but its assumption line names the child's account"}}},
      {Mira().child("school_start_year = 2035\nrollover_choice = \"B\"").text(),
       {{"rollover-into-first-child",
         "child 1 (Mira), rollover_choice: \"B\" on the first child: no child comes before it, so nothing rolls "
         "over"}}},
      {Mira()
           .rest("[[children]]\nname = \"Tom\"\nschool_start_year = 2038\nrollover_choice = \"b\"\n"
                 "[[children.cost_groups]]\npresent_cost = 24000\nyears = 4\n")
           .text(),
       {{"choice",
         "child 2 (Tom), rollover_choice: \"b\" means no rollover; only \"P\", \"B\" and \"Y\" roll the previous "
         "child's accounts over"}}},
  };
  for (const auto& c : cases) {
    // Prints the plan text with a failure, as the cases have no names.
    SCOPED_TRACE(c.text);
    EXPECT_EQ(found(c.text), c.expected);
  }
}

// Differs from the warnings table in that every case must hold at least one error, and the level
// of each finding is checked too.
TEST(PlanChecks, ErrorsAreWhatTheReportProgramWouldRefuseWithItsMessages) {
  const struct {
    std::string text;
    Found expected;
  } cases[] = {
      {Mira().costs("present_cost = 123456\nyears = 4").text(),
       {{"does-not-fit",
         "the plan does not fit the record files: child 1 (Mira): cost group 1 present cost 123456 does not fit in "
         "5 characters: the record files keep whole dollars up to 99,999; above that a round amount such as "
         "120000 (the nearest that fits is 123000)"}}},
      {Mira().rest("[settings]\nborder_colour = 16\nstatus_colour = -1\n").text(),
       {{"screen-colour",
         "[settings] border_colour: 16 is outside 0 to 15; the report program stops at its start with \"Illegal "
         "function call\""},
        {"screen-colour",
         "[settings] status_colour: -1 is outside 0 to 31; the report program stops at its start with \"Illegal "
         "function call\""}}},
      {Mira().child("school_start_year = 2080").text(),
       {{"report-refuses",
         "the report program would refuse the plan in 2026: Child 1 (MIRA): the plan needs plan years up to 60 "
         "(school starting in plan year 55, 4 school years); the tables end at plan year 51"}}},
      // Both: the colour, and what the report refuses once the colours are in range.
      {Mira().family("inflation_rate = -100\n").rest("[settings]\nforeground_colour = 32\n").text(),
       {{"screen-colour",
         "[settings] foreground_colour: 32 is outside 0 to 31; the report program stops at its start with "
         "\"Illegal function call\""},
        {"report-refuses",
         "the report program would refuse the plan in 2026: Child 1 (MIRA): the inflation rate of -100 % is -100 % "
         "or less"}}},
      // A target chance outside 0 to 100 percent, of the plan and of a
      // scenario's own risk table (a fraction is read as percent: 0.9 is
      // 0.9 %, a chance still).
      {Mira()
           .rest("[risk]\ntarget_chance = 150\n[[scenarios]]\nname = \"Sure\"\n[scenarios.risk]\n"
                 "target_chance = 100\n[[scenarios]]\nname = \"Low\"\n[scenarios.risk]\ntarget_chance = 0.9\n")
           .text(),
       {{"target-chance",
         "[risk] target_chance: 150 is no chance in percent; the target lies above 0 and below 100 (90 for 90 %)"},
        {"target-chance",
         "scenario \"Sure\": [risk] target_chance: 100 is no chance in percent; the target lies above 0 and below "
         "100 (90 for 90 %)"}}},
      // A control byte in a name, which the printer would take as a command.
      {Mira().name("\"Mi\\u0007ra\"").text(),
       {{"name-control",
         "child 1 (Mi\ara), name: the name holds control characters, which the printer takes as commands"}}},
      // A choice that is no printable ASCII letter: "\u00e9" is byte 0x82.
      {Mira().child("school_start_year = 2035\ndeposits_to_student = \"\u00e9\"").text(),
       {{"choice",
         "child 1 (Mira), deposits_to_student: \"\u00e9\" is neither \"Y\" nor \"N\": the report moves the "
         "deposits to the student account, as for \"Y\", but counts them neither in the planned parental "
         "contributions nor in the cash flow summary"}}},
      // An error comes before the warnings.
      {Mira()
           .child("school_start_year = \"35\"\ninflation_rate = 0.05")
           .rest("[settings]\nbackground_colour = 16\n")
           .text(),
       {{"screen-colour",
         "[settings] background_colour: 16 is outside 0 to 15; the report program stops at its start with "
         "\"Illegal function call\""},
        {"percent-as-fraction", "child 1 (Mira), inflation_rate: 0.05 is read as 0.05 %; for 5 % write 5"},
        {"start-year-not-a-year",
         "child 1 (Mira), school_start_year: \"35\" is not a four-digit year; the report reads it as the year 35, "
         "before 2026, and counts the child as already in school; for 2035 write 2035"},
        {"fall-spring-in-school",
         "child 1 (Mira): already in school with fall_spring \"Y\": the report charges the whole present cost in "
         "plan year 1 and half a year's cost again in plan year 2, so 4 school years cost 4.5 years of costs"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // Calls check_plan directly because found() throws away the levels and the error count needed
    // below.
    const CheckedPlan checked = check_plan(read_plan_document(c.text), kToday);
    Found got;
    for (const PlanCheck& check : checked.checks) got.emplace_back(check.kind, check.message);
    EXPECT_EQ(got, c.expected);
    EXPECT_GT(checked.errors(), 0u);
    // Pins the layout that callers can rely on: errors() counts the errors, and they fill the
    // front of the list. In the last case errors() is 1, so index 0 is the error and 1 to 3 are
    // warnings.
    for (std::size_t i = 0; i < checked.checks.size(); ++i) {
      EXPECT_EQ(checked.checks[i].level, i < checked.errors() ? CheckLevel::error : CheckLevel::warning);
    }
  }
}

// Each check names the child and the path of the field it is about, and
// the line where the field stands; a value that a child takes from the
// family is found at the family's field.
TEST(PlanChecks, ACheckNamesItsChildFieldAndLine) {
  // One literal per line of the plan, numbered on the right, because the test expects exact line
  // numbers.
  const std::string text =
      "[family]\n"                  // 1
      "inflation_rate = 123456\n"   // 2
      "[[children]]\n"              // 3
      "name = \"Mira\"\n"           // 4
      "school_start_year = 2035\n"  // 5
      "[[children.cost_groups]]\n"  // 6
      "present_cost = 24000\n"      // 7
      "years = 4\n";
  CheckedPlan checked = check_plan(read_plan_document(text), kToday);
  // ASSERT and not EXPECT, since the lines below index into the list and must not run if it is
  // empty.
  ASSERT_EQ(checked.checks.size(), 1u);
  // The finding belongs to child 1, whose rate does not fit, although the path and line lead to
  // the family's field where the number was written.
  EXPECT_EQ(checked.checks[0].child, 1);
  EXPECT_EQ(checked.checks[0].path, "family.inflation_rate");
  EXPECT_EQ(checked.checks[0].place.line, 2);
  EXPECT_EQ(checked.checks[0].message,
            "the plan does not fit the record files: child 1 (Mira): inflation rate 123456 does not fit in 5 "
            "characters: write the rate with fewer digits (the nearest that fits is 123000)");

  checked = check_plan(
      read_plan_document("[[children]]\nname = \"A\"\nschool_start_year = 2026\n[[children.cost_groups]]\nyears = 4\n"
                         "[[children]]\nname = \"B\"\n\nschool_start_year = \"abc\"\n[[children.cost_groups]]\n"
                         "present_cost = 1\nyears = 1\n[settings]\nfall_spring = \"N\"\ncopies = 10\n"),
      kToday);
  ASSERT_EQ(checked.checks.size(), 2u);
  EXPECT_EQ(checked.checks[0].path, "settings.copies");
  EXPECT_EQ(checked.checks[0].place.line, 15);
  // Child numbers start at 1; 0 marks a finding about the plan's settings and not about one child.
  EXPECT_EQ(checked.checks[0].child, 0);
  // The index in a path counts from 1 like the child number, so this is plan.children[1] in C++.
  EXPECT_EQ(checked.checks[1].path, "children[2].school_start_year");
  EXPECT_EQ(checked.checks[1].place.line, 9);
  EXPECT_EQ(checked.checks[1].child, 2);

  // The smallest plan that still gets a refusal: no name and no cost group, and a start in plan
  // year 2090 - 2026 + 1 = 65, beyond the tables' end at 51.
  checked = check_plan(read_plan_document("[[children]]\nschool_start_year = 2090\n"), kToday);
  ASSERT_EQ(checked.checks.size(), 2u);  // and no school years
  EXPECT_EQ(checked.checks[0].kind, "report-refuses");
  EXPECT_EQ(checked.checks[0].path, "children[1].school_start_year");
  EXPECT_EQ(checked.checks[0].place.line, 2);
  EXPECT_EQ(checked.checks[0].child, 1);
}

// The plan the checks give back is the resolved plan, also when there are
// errors, and a JSON plan is checked as its TOML twin.
TEST(PlanChecks, JsonPlansAreCheckedAlike) {
  // The same slip as in the TOML table, a rate written as a fraction, but in the family and with
  // an age in place of a start year.
  const std::string json = R"({"family": {"inflation_rate": 0.05},
    "children": [{"name": "Mira", "age": 9, "cost_groups": [{"present_cost": 24000, "years": 4}]}]})";
  const CheckedPlan checked = check_plan(read_plan_document_json(json), kToday);
  ASSERT_EQ(checked.checks.size(), 1u);
  EXPECT_EQ(checked.checks[0].path, "family.inflation_rate");
  EXPECT_EQ(checked.checks[0].place.line, 0);
  // Worked out from the age, 2026 + 18 - 9 = 2035, and held as text. The checks hand back the plan
  // with such values filled in.
  EXPECT_EQ(checked.plan.children[0].school_start_year, "2035");
  // The check only warns: the rate stays 0.05 and is not turned into 5.
  EXPECT_EQ(checked.plan.children[0].inflation_rate, 0.05);
}

// Text from outside (a file, a page's request) is read or refused with a
// PlanFileError, and a plan that is read is checked: no other way out, for
// any damage to a plan's text.
TEST(PlanChecks, AnyTextIsReadOrRefusedAndThenChecked) {
  // A fixed seed, so that a failing text comes up again on the next run with the same standard
  // library.
  std::mt19937 random(1609);
  // Gives 0 to n - 1. n must be at least 1, because n - 1 on an unsigned 0 wraps round to the
  // largest value.
  const auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
  // Fragments chosen to upset a reader: stray quotes and brackets, numbers beyond a double or a
  // 64-bit integer, an escaped NUL, and a UTF-8 lead byte with nothing after it. The last three
  // are well-formed lines with extreme or unusual values, which may get past the reader and reach
  // the checks.
  static const std::string kPieces[] = {"\"",
                                        "[",
                                        "]",
                                        "[[children]]\n",
                                        "=",
                                        ",",
                                        "\n",
                                        "0",
                                        "9",
                                        "-",
                                        ".",
                                        "{",
                                        "}",
                                        ":",
                                        "null",
                                        "1e999",
                                        "99999999999999999999",
                                        "\\u0000",
                                        "\xC3",
                                        "age = 200\n",
                                        "birth_date = 2016-02-29\n",
                                        "years = 60\n"};
  const PlanDocument sample = sample_document(zor::CalendarDate{2026, 3, 5});
  // The same sample plan in both formats, so both readers are put to the test.
  const std::string texts[] = {write_plan_document(sample), write_plan_document_json(sample)};
  int read = 0, refused = 0;
  for (const std::string& original : texts) {
    for (int i = 0; i < 1500; ++i) {
      std::string text = original;
      // One to four damages per text; n is drawn once, before the loop starts.
      for (int k = 0, n = 1 + static_cast<int>(pick(4)); k < n; ++k) {
        // Drawn anew each time, as the length changes. Four erasures take at most 4 * 8 = 32
        // characters, so a longer sample never runs empty here.
        const std::size_t at = pick(text.size());
        switch (pick(3)) {
          // Removes up to 8 characters; erase stops at the end of the text if fewer are left.
          case 0: text.erase(at, 1 + pick(8)); break;
          case 1: text.insert(at, kPieces[pick(std::size(kPieces))]); break;
          // Any byte value may come up, NUL and bytes that are not valid UTF-8 included.
          default: text[at] = static_cast<char>(pick(256)); break;
        }
      }
      // Only PlanFileError is caught. Any other exception leaves the test body, and GoogleTest
      // reports it as a failure, which is how the "no other way out" rule is enforced.
      try {
        const PlanDocument document = read_plan_document_any(text);
        const CheckedPlan checked = check_plan(document, kToday);
        // Checking must neither drop nor add children, however odd their values are.
        EXPECT_EQ(checked.plan.children.size(), document.children.size());
        ++read;
      } catch (const PlanFileError& e) {
        EXPECT_NE(std::string(e.what()), "");
        ++refused;
      }
    }
  }
  // Guards against an empty success. If nearly all of the 3000 texts were refused, the checks
  // would hardly have run; if nearly all were read, the damage would have been too mild.
  EXPECT_GT(read, 100);
  EXPECT_GT(refused, 100);
}

}  // namespace
}  // namespace zor::planning
