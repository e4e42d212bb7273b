/*
 * Puts plans through their TOML and JSON text forms and back, and checks that bad text is refused
 * with an exact path, place and reason. Text is first read to a PlanDocument, which keeps what was
 * given apart from what was left out; resolve_plan then fills in the family's values and the
 * defaults and turns ages and birth dates into start years. The resulting Plan is what encode_plan
 * turns into the bytes of the record files, and read_plan_toml goes from text to Plan in one call.
 * Random plans from AnyPlan drive the round trips, while tables of BadCase go through
 * expect_refused, which wants the same answer from the TOML and the JSON reader.
 */
#include "planfile/plan_toml.h"

#include "input/plan.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>

#include "support/plan_compare.h"
#include "support/random_values.h"
#include "support/process.h"
#include "support/test_paths.h"

namespace zor {
namespace {

// Any plan the text form holds: every byte in the text fields, doubles of
// every size, sign and fraction, as many children and deposits as the files
// hold (the reader refuses more), names and numbers too long for the files
// (those limits belong to the encoder, not to the text form).
class AnyPlan : zortest::RandomValues {
 public:
  using RandomValues::RandomValues;

  // Fills a fresh Plan field by field. The draws come from one running random sequence, so adding,
  // dropping or moving a draw changes the values after it and with them the later plans of the
  // run. A field added to Plan needs a draw here, or the round trip sees it with its default value
  // only.
  Plan next() {
    Plan plan;
    auto& s = plan.settings;
    s.border_colour = whole();
    s.background_colour = whole();
    s.foreground_colour = whole();
    s.status_colour = whole();
    s.fall_spring = byte();
    s.print_analysis = whole();
    s.print_background = whole();
    // Five bytes exactly, whatever they are: the reader refuses a closing string of another
    // length, so a random length here would fail on the reading side and say nothing about the
    // writer.
    s.closing_string = bytes(5);
    s.copies = whole();
    s.page_numbering = byte();
    s.final_form_feed = byte();
    const int children = pick(0, 7);
    for (int c = 0; c < children; ++c) {
      PlanChild child;
      child.name = bytes(pick(0, 40));
      child.year_of_school_at_start = whole();
      // The start year of a Plan is text, not a number, so random bytes and the empty text have to
      // survive too.
      child.school_start_year = bytes(pick(0, 7));
      child.student_starting_balance = number();
      child.student_growth_rate = number();
      child.trust_assets = number();
      child.trust_yield = number();
      for (auto& group : child.cost_groups) {
        // The braces fix the order of the draws from left to right, which the arguments of a
        // function call would not.
        group = {std::fabs(number()), number(), number(), whole()};  // the reader refuses a cost below 0
      }
      // An empty list is among the draws, as is the longest one, so both a child without deposits
      // and a full one are written and read.
      const int deposits = pick(0, 51);
      for (int j = 0; j < deposits; ++j) child.annual_deposits.push_back(number());
      child.deposits_to_student = byte();
      child.rollover_choice = byte();
      child.parental_growth_rate = number();
      child.first_withdrawal_account = byte();
      child.inflation_rate = number();
      plan.children.push_back(child);
    }
    return plan;
  }

 private:
  // A draw over the full int range would hardly ever hit its two ends, so the smallest and the
  // largest int have cases of their own, as have small numbers of either sign.
  int whole() {
    switch (pick(0, 3)) {
      case 0: return pick(-99, 99);
      case 1: return std::numeric_limits<int>::min();
      case 2: return std::numeric_limits<int>::max();
      default: return pick(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    }
  }
  // Gives doubles that a careless number format would change: whole values, cents with no exact
  // binary form such as 0.1, a negative zero, both ends of the range and the sizes between. Each
  // one is finite, which it must be, as the reader refuses inf.
  double number() {
    switch (pick(0, 6)) {
      case 0: return pick(-99999, 99999);
      case 1: return pick(-99999, 99999) / 100.0;
      case 2: return -0.0;
      // Scales a fraction by a power of two, so that 0.75 with exponent 3 gives 6. A uniform draw
      // over the doubles would nearly always be huge; a uniform exponent spreads the sizes evenly,
      // from subnormal numbers up to 2^1023, which is still below the largest double.
      case 3: return std::ldexp(std::uniform_real_distribution<double>(-1, 1)(random_), pick(-1074, 1023));
      case 4: return std::numeric_limits<double>::max();
      case 5: return std::numeric_limits<double>::denorm_min();
      // The literal is 2^53 + 1, which lies halfway between two doubles and is rounded to the even
      // one, 9007199254740992. From this size on, doubles no longer hold every whole number.
      default: return 9007199254740993.0 * (pick(0, 1) ? 1 : -1);
    }
  }
};

// The TOML text of the document and its JSON text both read back to the
// plan.
TEST(PlanToml, WritingThenReadingGivesThePlanBack) {
  // A fixed argument, so a failing plan can be found again by the number that the trace prints.
  AnyPlan plans(20240611);
  for (int i = 0; i < 400; ++i) {
    const Plan plan = plans.next();
    const std::string text = write_plan_toml(plan);
    SCOPED_TRACE("plan " + std::to_string(i) + ":\n" + text);
    zortest::expect_same_plan(plan, read_plan_toml(text));
    const std::string json = write_plan_document_json(document_of(plan));
    // No date is handed over: a Plan holds start years and no ages, so document_of has none to
    // write and resolving needs no day to count from.
    zortest::expect_same_plan(plan, resolve_plan(read_plan_document_json(json), {}));
    // A failed EXPECT does not end the loop. Without this stop one mistake in the writer could
    // print hundreds of whole plans; the first one is enough to work from.
    if (::testing::Test::HasFailure()) break;
  }
}

// Every "key = value" line, set or commented out, of the text up to `end`
// has a comment line right above it; returns how many there are.
int explained_fields(const std::string& text, std::size_t end) {
  std::string previous;
  int fields = 0;
  for (std::size_t start = 0; start < end;) {
    const auto line_end = text.find('\n', start);
    std::string line = text.substr(start, line_end - start);
    const auto equals = line.find(" = ");
    // Tells a field that is commented out from a sentence that happens to hold " = ". From
    // position 2 on there may be only small letters and underscores up to the equals sign: in "#
    // parental_growth_rate = 6" the first other character is the blank at 22, which is also where
    // " = " starts. A capital or a blank earlier in the line makes it prose.
    const bool commented_out = line.starts_with("# ") && equals != std::string::npos && equals > 2 &&
                               line.find_first_not_of("abcdefghijklmnopqrstuvwxyz_", 2) == equals;
    // From here on the line looks like a set field, so one check serves both kinds; only the flag
    // still knows the difference.
    if (commented_out) line = line.substr(2);
    // Indented lines are left out because they continue a value, and lines still starting with #
    // are plain comments. line[0] can be read, as a line that holds " = " is not empty.
    if (line.find(" = ") != std::string::npos && line[0] != '#' && line[0] != ' ') {
      ++fields;
      // substr gives an empty text when there is no earlier line, so a field at the very top is
      // reported as unexplained instead of reading outside the string.
      EXPECT_EQ(previous.substr(0, 1), "#") << "no comment above " << line;
    }
    // A set field becomes `previous` itself, so a second field right below it without its own
    // comment fails. Blank lines, indented lines and commented-out fields leave `previous` as it
    // was.
    if (!line.empty() && line[0] != ' ' && !commented_out) previous = line;
    start = line_end + 1;
  }
  return fields;
}

TEST(PlanToml, TheSamplePlanStartsWithTheFamilyAndEndsWithTheSettings) {
  // The date is fixed because the sample is made for a given day; the texts and counts checked
  // below belong to this one.
  const PlanDocument sample = sample_document(zor::CalendarDate{2026, 3, 5});
  ASSERT_EQ(sample.children.size(), 2u);
  const std::string text = write_plan_document(sample);
  zortest::expect_same_plan(sample_plan(zor::CalendarDate{2026, 3, 5}), read_plan_toml(text));

  // What a parent fills in comes first: the family, the children with their
  // deposits and costs; the printer and screen settings last, under a
  // heading that says they rarely need changing.
  const auto family = text.find("\n[family]\n");
  // The newlines around each searched text tie it to a whole line, so the same words inside a
  // comment or behind another key are not taken for the heading.
  const auto child = text.find("\n[[children]]\n");
  const auto deposits = text.find("\nannual_deposits = [");
  const auto costs = text.find("\n[[children.cost_groups]]\n");
  const auto heading = text.find("\n# Printer and screen settings. These rarely need changing.\n");
  const auto settings = text.find("\n[settings]\n");
  // This one check covers the others as well: a heading that is not found gives npos, the largest
  // position there is, and then the comparison that wants it before the next heading fails.
  ASSERT_NE(settings, std::string::npos);
  EXPECT_LT(family, child);
  EXPECT_LT(child, deposits);
  EXPECT_LT(deposits, costs);
  EXPECT_LT(costs, heading);
  EXPECT_LT(heading, settings);
  // Both searches must stop at the same place, so the first mention of the key is the line that
  // sets it. The value is one control byte, written as an escape, and four blanks: the five bytes
  // the field must have.
  EXPECT_EQ(text.find("closing_string"), text.find("closing_string = \"\\u0012    \""));
  EXPECT_GT(text.find("closing_string"), settings);

  // The family, the first child and its first cost group, and the settings
  // explain every field; the family's and the first child's left-out
  // fields are shown commented out.
  const std::string group = "\n[[children.cost_groups]]\n";
  // The search starts one past the first match, or it would find the first cost group again.
  const auto second_group = text.find(group, costs + 1);
  const auto second_child = text.find("\n[[children]]\n", child + 1);
  // Has to stop the test here: with npos as its end, explained_fields would run on past the last
  // line.
  ASSERT_NE(second_group, std::string::npos);
  EXPECT_EQ(explained_fields(text, second_group), 5 + 13 + 4);  // family, child with its deposits, group
  // AnyPlan fills eleven settings, and fall_spring, one of them, has its home in [family]; the
  // other ten are explained here. A new setting changes this number.
  EXPECT_EQ(explained_fields(text.substr(heading), text.size() - heading), 10);
  EXPECT_NE(text.find("\n# parental_growth_rate = 6\n"), std::string::npos) << text;
  // Searching from the first child on skips the family's own inflation line, so the match shows
  // the left-out field in a child's table.
  EXPECT_NE(text.find("\n# inflation_rate = 5\n", child), std::string::npos) << "Nell takes the family's";
  // Starts at the second child: its birth date and its own rate are set lines, not commented out
  // as in the first child's table.
  EXPECT_NE(text.find("\nbirth_date = 2013-05-14\n", second_child), std::string::npos);
  EXPECT_NE(text.find("\ninflation_rate = 5.5\n", second_child), std::string::npos);
}

// A plan written by zorplan 0.1 (its sample plan: settings first, every
// field of every child set, the start years as text) still reads, and it
// encodes to the same bytes as the same family in today's form, which
// differs from today's sample of that date in the deposits after each
// child's last year with a cost (Nell's seventh, Oskar's eleventh and
// twelfth), in which no account takes them.
TEST(PlanToml, APlanOfTheFirstFormatReadsAndEncodesAsBefore) {
  const std::string old_text =
      zortest::file_bytes(zortest::source_dir() + "/tests/planning/plans/sample_written_by_zorplan_0_1.toml");
  // Reads without a date, since this form gives every start year outright and has no age to count
  // back from.
  const Plan old_plan = read_plan_toml(old_text);
  PlanDocument same_family = sample_document(zor::CalendarDate{2026, 3, 5});
  // assign replaces the sample's list rather than adding to it, so the child ends up with exactly
  // seven equal deposits.
  same_family.children[0].annual_deposits.assign(7, 13000);
  same_family.children[1].annual_deposits.assign(12, 4000);
  const Plan new_plan = read_plan_toml(write_plan_document(same_family));
  zortest::expect_same_plan(old_plan, new_plan);
  // The plans are compared before the bytes, so a failure shows whether reading or encoding made
  // the difference.
  const PlanFiles old_files = encode_plan(old_plan);
  const PlanFiles new_files = encode_plan(new_plan);
  EXPECT_EQ(old_files.master, new_files.master);
  EXPECT_EQ(old_files.children, new_files.children);
  EXPECT_EQ(old_files.funding, new_files.funding);
}

// A parent's family, written both ways: two children of 9 and 4 on
// 2026-03-05, 24,000 a year of public-university costs, 5 % inflation, 6 %
// growth; the first form gives every child every field and its start year
// as text, the new one the family's rates once and the children's ages.
TEST(PlanToml, TheSameFamilyInBothFormsEncodesToTheSameFiles) {
  // Sets copies to 1, which the other form leaves out. The master files can match only as long as
  // a new plan's number of copies encodes the same way.
  const std::string first_form = R"(
[settings]
fall_spring = "N"
copies = 1

[[children]]
name = "Mira"
school_start_year = "2035"
inflation_rate = 5
student_growth_rate = 6
parental_growth_rate = 6
student_starting_balance = 3000
annual_deposits = [5000, 5000, 5000]
[[children.cost_groups]]
present_cost = 24000
years = 4

[[children]]
name = "Tom"
school_start_year = "2040"
inflation_rate = 5
student_growth_rate = 6
parental_growth_rate = 6
rollover_choice = "B"
[[children.cost_groups]]
present_cost = 24000
years = 4
)";
  // Mira's age gives 2026 + 18 - 9 = 2035 and Tom's birth date 2022 + 18 = 2040, the years the
  // first form spells out. The underscores in 3_000 are TOML's digit separators and leave the
  // value at 3000.
  const std::string new_form = R"(
[family]
inflation_rate = 5
student_growth_rate = 6
parental_growth_rate = 6
fall_spring = "N"

[[children]]
name = "Mira"
age = 9
student_starting_balance = 3_000
annual_deposits = [5_000, 5_000, 5_000]
[[children.cost_groups]]
present_cost = 24_000
years = 4

[[children]]
name = "Tom"
birth_date = 2022-01-20
rollover_choice = "B"
[[children.cost_groups]]
present_cost = 24_000
years = 4
)";
  const CalendarDate today{2026, 3, 5};
  // The same day goes to both forms, although only Mira's age in the second one depends on it.
  const PlanFiles first = encode_plan(read_plan_toml(first_form, today));
  const PlanFiles second = encode_plan(read_plan_toml(new_form, today));
  EXPECT_EQ(first.master, second.master);
  EXPECT_EQ(first.children, second.children);
  EXPECT_EQ(first.funding, second.funding);
}

// The two writers escape differently and both must read back: TOML gives hex digits in capitals
// and escapes 0x7F, JSON gives small letters and leaves 0x7F as it is, since JSON demands escapes
// only below 0x20.
TEST(PlanToml, ControlBytesAreEscapesAndUpperBytesCodePage437) {
  Plan plan;
  // The length is given because of the NUL in the middle; built from the literal alone the string
  // would end after three bytes.
  plan.settings.closing_string = std::string("\x1B@\r\0\x7F", 5);
  PlanChild child;
  child.name = "Zo\x82 Marie";  // 130 is the e with an acute accent
  child.school_start_year = "2030";
  plan.children.push_back(child);
  const std::string text = write_plan_toml(plan);
  EXPECT_NE(text.find(R"(closing_string = "\u001B@\r\u0000\u007F")"), std::string::npos) << text;
  // Byte 0x82 of code page 437 is U+00E9, which UTF-8 writes as the two bytes C3 A9. The text
  // forms are UTF-8, the Plan keeps the single byte.
  EXPECT_NE(text.find("name = \"Zo\xC3\xA9 Marie\""), std::string::npos) << text;
  zortest::expect_same_plan(plan, read_plan_toml(text));
  const std::string json = write_plan_document_json(document_of(plan));
  EXPECT_NE(json.find("\"closing_string\": \"\\u001b@\\r\\u0000\x7F\""), std::string::npos) << json;
  EXPECT_NE(json.find("\"name\": \"Zo\xC3\xA9 Marie\""), std::string::npos) << json;
}

TEST(PlanToml, LeftOutFieldsTakeTheFamilyValueThenTheValuesOfANewPlan) {
  const Plan plan = read_plan_toml(
      "[family]\n"
      "inflation_rate = 4\n"
      "parental_growth_rate = 7\n"
      "[[children]]\n"
      "name = \"Ada\"\n"
      "annual_deposits = [100, 200.5]\n"
      "[[children.cost_groups]]\n"
      "present_cost = 9000\n"
      "years = 4\n"
      "[[children]]\n"
      "name = \"Bo\"\n"
      "inflation_rate = 0\n"
      "student_growth_rate = 3\n");
  // Built from a default Plan with only the given fields changed, so the comparison also checks
  // that every field nobody wrote has the value of a new plan, the missing start years included.
  Plan expected;
  PlanChild ada;
  ada.name = "Ada";
  ada.annual_deposits = {100, 200.5};
  ada.cost_groups[0].present_cost = 9000;
  ada.cost_groups[0].years = 4;
  ada.inflation_rate = 4;
  ada.parental_growth_rate = 7;
  PlanChild bo;
  bo.name = "Bo";
  // A rate of 0 is a value, not a gap. A reader that took 0 for "left out" would put the family's
  // 4 here.
  bo.inflation_rate = 0;  // its own, even 0
  bo.student_growth_rate = 3;
  bo.parental_growth_rate = 7;
  expected.children = {ada, bo};
  zortest::expect_same_plan(expected, plan);
  // No children at all is a valid text, whether the key is missing or its list is empty;
  // complaining about such a plan is not the reader's task.
  EXPECT_TRUE(read_plan_toml("").children.empty());
  EXPECT_TRUE(read_plan_toml("children = []\n").children.empty());
}

// The start year is the calendar year in which the child reaches the starting age: the plan's year
// plus that age minus the child's age, or the birth year plus that age, with month and day left
// out of account. The starting age is the child's own, else the family's, else 18. With 17 in the
// family, an age of 9 gives 2026 + 17 - 9 = 2034; a child that says 18 itself gets 2035.
TEST(PlanToml, SchoolStartsInAYearAtAnAgeOrFromABirthDate) {
  const CalendarDate today{2026, 3, 5};
  const struct {
    // Lines for the [family] table; empty leaves a bare heading. A starting age given here may
    // stand beside a child's fixed start year and is then simply not used, while the same pair
    // inside one child is refused.
    const char* family;
    const char* child;
    // Compared as text, so the blank in " 35" counts, and a year below 1000 has no leading zero:
    // 900 + 18 gives "918".
    const char* start;
  } cases[] = {
      {"", "school_start_year = 2035", "2035"},
      {"", "school_start_year = \"2035\"", "2035"},
      {"", "school_start_year = \" 35\"", " 35"},  // text stays as it is written
      {"", "school_start_year = 35", "35"},
      {"", "age = 9", "2035"},  // 2026 + 18 - 9
      {"", "age = 0", "2044"},
      {"", "age = 20", "2024"},  // already in school
      {"", "age = 9\nschool_start_age = 19", "2036"},
      {"school_start_age = 17", "age = 9", "2034"},
      {"school_start_age = 17", "age = 9\nschool_start_age = 18", "2035"},
      {"school_start_age = 17", "school_start_year = 2030", "2030"},
      {"", "birth_date = 2016-09-10", "2034"},  // turns 18 in 2034
      {"", "birth_date = \"2016-09-10\"", "2034"},
      {"", "birth_date = 2027-01-01", "2045"},  // not born yet
      {"", "birth_date = 0900-05-01", "918"},   // a TOML date of a year below 1000
      {"school_start_age = 5", "birth_date = 2016-09-10", "2021"},
      {"", "name = \"X\"", ""},  // no start at all: the record's blank year
  };
  for (const auto& c : cases) {
    const std::string text = std::string("[family]\n") + c.family + "\n[[children]]\n" + c.child + "\n";
    SCOPED_TRACE(text);
    const Plan plan = read_plan_toml(text, today);
    ASSERT_EQ(plan.children.size(), 1u);
    EXPECT_EQ(plan.children[0].school_start_year, c.start);
  }
  // The date matters for an age only.
  EXPECT_EQ(read_plan_toml("[[children]]\nage = 9\n", CalendarDate{2030, 12, 31}).children[0].school_start_year,
            "2039");
  // A birth date carries its own year, so 2016 + 18 is known without being told today's date.
  EXPECT_EQ(read_plan_toml("[[children]]\nbirth_date = 2016-09-10\n").children[0].school_start_year, "2034");
  try {
    read_plan_toml("\n[[children]]\nage = 9\n");
    ADD_FAILURE() << "an age without a date";
  } catch (const PlanFileError& e) {
    EXPECT_STREQ(e.what(), "line 3, column 1: The child's age today (children[1].age): an age needs the plan's date");
  }
}

TEST(PlanToml, FallSpringIsOneSettingGivenInTheFamilyOrTheSettings) {
  // A choice is one character in the Plan; false and true are other ways to write 'N' and 'Y'.
  // Both tables may give the setting as long as they agree; two different answers are refused,
  // which the table of bad values checks.
  EXPECT_EQ(read_plan_toml("[family]\nfall_spring = \"N\"\n").settings.fall_spring, 'N');
  EXPECT_EQ(read_plan_toml("[family]\nfall_spring = false\n").settings.fall_spring, 'N');
  EXPECT_EQ(read_plan_toml("[family]\nfall_spring = true\n").settings.fall_spring, 'Y');
  EXPECT_EQ(read_plan_toml("[settings]\nfall_spring = \"N\"\n").settings.fall_spring, 'N');
  EXPECT_EQ(read_plan_toml("[family]\nfall_spring = \"N\"\n[settings]\nfall_spring = \"N\"\n").settings.fall_spring,
            'N');
  EXPECT_EQ(read_plan_toml("").settings.fall_spring, 'Y');
  // Other choices that are a yes or a no take true and false too.
  const Plan plan = read_plan_toml(
      "[settings]\npage_numbering = false\n[[children]]\ndeposits_to_student = true\n"
      "first_withdrawal_account = false\n");
  EXPECT_EQ(plan.settings.page_numbering, 'N');
  EXPECT_EQ(plan.children[0].deposits_to_student, 'Y');
  EXPECT_EQ(plan.children[0].first_withdrawal_account, 'N');
}

// What a bad plan text is refused with, as TOML and, where the case can be
// written so, as JSON with the same keys: the same path and reason.
struct BadCase {
  // The whole text to be refused. Its line breaks count, as line and column below are places in
  // it.
  std::string toml;
  std::string json;  // empty: no JSON form of the case
  // Where the value sits, with list items counted from 1: children[2] is the second child.
  std::string path;
  // Counted from 1, like the column; 0 when there is no place to name. The column is that of the
  // value when the value is wrong, and that of the key when the key should not be there.
  int line;
  int column;
  // The full sentence, compared to the letter. Left empty, it makes the first table's loop check
  // only that the text is refused.
  std::string reason;
};

// Reads the TOML text and then the JSON text, and compares every part of the error. Only
// PlanFileError is caught, so another exception ends the test as a failure. A case without a
// reason of its own must not come here, since the empty text would be compared too.
void expect_refused(const BadCase& c) {
  try {
    read_plan_document(c.toml);
    // Reached only when nothing was thrown. Without it a text that is wrongly accepted would pass
    // unnoticed, as the checks are all in the handler.
    ADD_FAILURE() << "accepted:\n" << c.toml;
  } catch (const PlanFileError& e) {
    EXPECT_EQ(e.path(), c.path) << c.toml;
    EXPECT_EQ(e.line(), c.line) << c.toml << e.what();
    EXPECT_EQ(e.column(), c.column) << c.toml << e.what();
    EXPECT_EQ(e.reason(), c.reason) << c.toml;
  }
  if (c.json.empty()) return;
  try {
    read_plan_document_json(c.json);
    ADD_FAILURE() << "accepted:\n" << c.json;
  } catch (const PlanFileError& e) {
    EXPECT_EQ(e.path(), c.path) << c.json;
    // A wrong value in JSON that parses has no line to show, so the path alone has to lead the
    // user to it. JSON that cannot be parsed does get a place, as a later test shows.
    EXPECT_EQ(e.line(), 0) << c.json;
    EXPECT_EQ(e.reason(), c.reason) << c.json;
  }
}

TEST(PlanToml, ABadValueIsRefusedWithItsPathLineAndReason) {
  // The columns can be counted from the text: "copies = " is nine characters long, so its value
  // starts at column 10. The two forms of a case may hold different values as long as the reason
  // is the same: copies is 2.0 in TOML and 2.5 in JSON.
  const BadCase cases[] = {
      {"[settings]\ncopies = \"two\"\n", R"({"settings": {"copies": "two"}})", "settings.copies", 2, 10,
       "expected a number such as 4 or 10,000, found \"two\""},
      {"[settings]\ncopies = 2.0\n", R"({"settings": {"copies": 2.5}})", "settings.copies", 2, 10,
       "expected a whole number, found a number with a point"},
      {"[settings]\ncopies = 3000000000\n", R"({"settings": {"copies": 3000000000}})", "settings.copies", 2, 10,
       "whole number out of range"},
      {"[settings]\nfall_spring = \"YN\"\n", R"({"settings": {"fall_spring": "YN"}})", "settings.fall_spring", 2, 15,
       "expected exactly one character"},
      {"[settings]\nclosing_string = \"abc\"\n", R"({"settings": {"closing_string": "abc"}})",
       "settings.closing_string", 2, 18, "expected exactly 5 bytes, found 3"},
      {"[settings]\nclosing_string = \"\\u20AC    \"\n", R"({"settings": {"closing_string": "\u20AC    "}})",
       "settings.closing_string", 2, 18, "the character U+20AC is not one of code page 437"},
      {"settings = 3\n", R"({"settings": 3})", "settings", 1, 12, "expected a [settings] table, found a whole number"},
      {"children = 3\n", R"({"children": 3})", "children", 1, 12,
       "expected [[children]] tables: each child starts with a [[children]] line, with two brackets on each side"},
      {"[children]\nname = \"A\"\n", R"({"children": {"name": "A"}})", "children", 1, 1,
       "expected [[children]] tables: each child starts with a [[children]] line, with two brackets on each side"},
      {"[[children]]\nname = \"A\"\n[[children]]\nname = 7\n", R"({"children": [{"name": "A"}, {"name": 7}]})",
       "children[2].name", 4, 8, "expected text in double quotes, found a whole number"},
      {"[[children]]\ntrust_yield = inf\n", "", "children[1].trust_yield", 2, 15, "expected a finite number"},
      {"[[children]]\ntrust_yield = true\n", R"({"children": [{"trust_yield": true}]})", "children[1].trust_yield", 2,
       15, "expected a number, found true or false"},
      {"[[children]]\nannual_deposits = 5\n", R"({"children": [{"annual_deposits": 5}]})",
       "children[1].annual_deposits", 2, 19, "expected a list of numbers, e.g. [12000, 12000], found a whole number"},
      {"[[children]]\nannual_deposits = [1,\n 2,\n \"x\"]\n", R"({"children": [{"annual_deposits": [1, 2, "x"]}]})",
       "children[1].annual_deposits[3]", 4, 2,
       "expected an amount such as 25850, 25,850 or $25,850, found \"x\""},
      {"[[children]]\n[[children.cost_groups]]\n[[children.cost_groups]]\n[[children.cost_groups]]\n"
       "[[children.cost_groups]]\n[[children.cost_groups]]\nyears = 1\n",
       R"({"children": [{"cost_groups": [{}, {}, {}, {}, {"years": 1}]}]})", "children[1].cost_groups[5]", 6, 1,
       "at most 4 cost groups"},
      {"[[children]]\ncost_groups = 1\n", R"({"children": [{"cost_groups": 1}]})", "children[1].cost_groups", 2, 15,
       "expected [[children.cost_groups]] tables, found a whole number"},
      {"[[children]]\nschool_start_year = 2035.0\n", R"({"children": [{"school_start_year": 2035.5}]})",
       "children[1].school_start_year", 2, 21,
       "expected a year (a whole number such as 2031) or text, found a number with a point"},
      {"[[children]]\nage = -1\n", R"({"children": [{"age": -1}]})", "children[1].age", 2, 7,
       "expected an age from 0 to 120"},
      {"[family]\nschool_start_age = 121\n", R"({"family": {"school_start_age": 121}})", "family.school_start_age", 2,
       20, "expected an age from 0 to 120"},
      {"[[children]]\nbirth_date = 2016-02-30\n", "", "", 2, 14, ""},  // toml++ refuses the date itself
      {"[[children]]\nbirth_date = \"2016-02-30\"\n", R"({"children": [{"birth_date": "2016-02-30"}]})",
       "children[1].birth_date", 2, 14, "expected an existing date YYYY-MM-DD, not \"2016-02-30\""},
      {"[[children]]\nbirth_date = 2016\n", R"({"children": [{"birth_date": 2016}]})", "children[1].birth_date", 2, 14,
       "expected a date YYYY-MM-DD, found a whole number"},
      {"[[children]]\nbirth_date = 2016-09-10T08:00:00\n", "", "children[1].birth_date", 2, 14,
       "expected a date YYYY-MM-DD, found a date or time"},
      {"[[children]]\nschool_start_year = 2035\nage = 9\n", R"({"children": [{"school_start_year": 2035, "age": 9}]})",
       "children[1].age", 3, 1,
       "give only one of school_start_year, age and birth_date (this child gives school_start_year too)"},
      {"[[children]]\nschool_start_year = 2035\nschool_start_age = 19\n",
       R"({"children": [{"school_start_year": 2035, "school_start_age": 19}]})", "children[1].school_start_age", 3, 1,
       "school_start_age counts only with age or birth_date; school_start_year gives the year itself"},
      {"[family]\nfall_spring = \"N\"\n[settings]\nfall_spring = \"Y\"\n",
       R"({"family": {"fall_spring": "N"}, "settings": {"fall_spring": "Y"}})", "settings.fall_spring", 4, 1,
       "Fall/Spring is \"N\" in [family] and \"Y\" here; give it once, in [family]"},
      {"[[children]]\nname = null\n", R"({"children": [{"name": null}]})", "children[1].name", 0, 0,
       "null is not a value; leave the field out instead"},
  };
  for (const BadCase& c : cases) {
    // For a date such as 30 February toml++ stops before the plan reader sees a value, so the
    // wording is the library's and only the kind of exception is checked.
    if (c.reason.empty()) {
      EXPECT_THROW(read_plan_document(c.toml), PlanFileError) << c.toml;
      continue;
    }
    // Decided by the word itself: a case with "null" anywhere in its TOML text is tried as JSON
    // only, so a new case that merely mentions it would lose its TOML check.
    if (c.toml.find("null") != std::string::npos) {
      // TOML has no null: only the JSON form.
      try {
        read_plan_document_json(c.json);
        ADD_FAILURE() << c.json;
      } catch (const PlanFileError& e) {
        EXPECT_EQ(e.path(), c.path);
        EXPECT_EQ(e.reason(), c.reason);
      }
      continue;
    }
    expect_refused(c);
  }
}

TEST(PlanToml, AKeyInTheWrongTableSaysWhereItBelongs) {
  // The path names where the key was found, and the reason says where it belongs. Inside a cost
  // group the advice also says "above the first cost group line", because in TOML a key belongs to
  // the last heading before it. A near miss such as yeers gets a suggestion; inflation, further
  // away from inflation_rate, gets none.
  const BadCase cases[] = {
      {"[[children]]\nname = \"A\"\npresent_cost = 24000\n", R"({"children": [{"name": "A", "present_cost": 24000}]})",
       "children[1].present_cost", 3, 1, "unknown field here; it belongs in a [[children.cost_groups]] table"},
      {"[[children]]\ncopies = 2\n", R"({"children": [{"copies": 2}]})", "children[1].copies", 2, 1,
       "unknown field here; it belongs in the [settings] table"},
      {"[[children]]\nfall_spring = \"N\"\n", R"({"children": [{"fall_spring": "N"}]})", "children[1].fall_spring", 2,
       1, "unknown field here; it belongs in the [family] table"},
      {"name = \"Nell\"\n", R"({"name": "Nell"})", "name", 1, 1,
       "unknown field here; it belongs in a [[children]] table; each child starts with a [[children]] line"},
      {"inflation_rate = 5\n", R"({"inflation_rate": 5})", "inflation_rate", 1, 1,
       "unknown field here; it belongs in the [family] table (for every child) or in a [[children]] table (for one "
       "child)"},
      {"[settings]\ninflation_rate = 5\n", R"({"settings": {"inflation_rate": 5}})", "settings.inflation_rate", 2, 1,
       "unknown field here; it belongs in the [family] table (for every child) or in a [[children]] table (for one "
       "child)"},
      {"[family]\nname = \"Nell\"\n", R"({"family": {"name": "Nell"}})", "family.name", 2, 1,
       "unknown field here; it belongs in a [[children]] table"},
      {"copies = 1\n", R"({"copies": 1})", "copies", 1, 1, "unknown field here; it belongs in the [settings] table"},
      {"[[children]]\n[[children.cost_groups]]\nyears = 4\ninflation_rate = 5\n",
       R"({"children": [{"cost_groups": [{"years": 4, "inflation_rate": 5}]}]})",
       "children[1].cost_groups[1].inflation_rate", 4, 1,
       "unknown field here; it belongs in the [family] table (for every child) or in a [[children]] table (for one "
       "child), above the child's first [[children.cost_groups]] line"},
      {"[[children]]\n[[children.cost_groups]]\nyears = 1\n[[children.cost_groups]]\nyeers = 2\n",
       R"({"children": [{"cost_groups": [{"years": 1}, {"yeers": 2}]}]})", "children[1].cost_groups[2].yeers", 5, 1,
       "unknown field; did you mean years?"},
      {"[settings]\ncopeis = 2\n", R"({"settings": {"copeis": 2}})", "settings.copeis", 2, 1,
       "unknown field; did you mean copies?"},
      {"[setting]\ncopies = 2\n", R"({"setting": {"copies": 2}})", "setting", 1, 2,
       "unknown field; did you mean settings?"},
      {"[[children]]\ninflation = 5\n", R"({"children": [{"inflation": 5}]})", "children[1].inflation", 2, 1,
       "unknown field"},
      {"[[children]]\nbudget = 5\n", R"({"children": [{"budget": 5}]})", "children[1].budget", 2, 1, "unknown field"},
  };
  for (const BadCase& c : cases) expect_refused(c);
}

// A syntax error keeps toml++'s line, column and description and adds a
// plain hint for the mistakes people make most.
TEST(PlanToml, ASyntaxErrorHasAPlainHintForTheCommonMistakes) {
  // The first part of each reason is toml++'s own sentence, so a change of its wording shows up
  // here. The place can lie behind the mistake: in [12,000] the library reads 12, then a second
  // value 000, and complains at the closing bracket in column 26, while the hint still quotes
  // 12,000. The last case fits no known mistake and has no hint.
  const struct {
    const char* text;
    int line;
    int column;
    const char* reason;
  } cases[] = {
      {"[[children]]\nannual_deposits = [12,000]\n", 2, 26,
       "Error while parsing decimal integer: leading zeroes are prohibited. Hint: write 12,000 as 12000 or 12_000: "
       "in TOML a comma ends a value (in a list it separates two values)"},
      {"[[children.cost_groups]]\npresent_cost = 12,000.50\n", 2, 18,
       "Error while parsing key-value pair: expected a comment or whitespace, saw ','. Hint: write 12,000 as 12000 "
       "or 12_000: in TOML a comma ends a value (in a list it separates two values)"},
      {"[family]\ninflation_rate = 0,05\n", 2, 19,
       "Error while parsing key-value pair: expected a comment or whitespace, saw ','. Hint: write a decimal point, "
       "0.05, not 0,05"},
      {"[family]\ninflation_rate = 5%\n", 2, 19,
       "Error while parsing decimal integer: expected digit, saw '%'. Hint: write a rate without the percent sign, "
       "5 means 5 %, or in quotes: \"5 %\""},
      {"[family]\ninflation_rate = 5 %  # a year\n", 2, 20,
       "Error while parsing key-value pair: expected a comment or whitespace, saw '%'. Hint: write a rate without "
       "the percent sign, 5 means 5 %, or in quotes: \"5 %\""},
      {"[[children]]\nstudent_starting_balance = $4000\n", 2, 28,
       "Error while parsing value: could not determine value type. Hint: write an amount without the dollar sign, "
       "12000, or in quotes: \"$12,000\""},
      {"[[children]]\nyear_of_school_at_start = 01\n", 2, 29,
       "Error while parsing decimal integer: leading zeroes are prohibited. Hint: write 01 without leading zeros: 1"},
      {"[[children]]\nstudent_starting_balance = 4 000\n", 2, 30,
       "Error while parsing key-value pair: expected a comment or whitespace, saw '0'. Hint: write 4 000 without "
       "blanks: 4000"},
      {"[[children]]\nname = Nell\n", 2, 8,
       "Error while parsing floating-point: expected 'nan', saw 'N'. Hint: text goes in double quotes, e.g. name = "
       "\"Nell\"; a choice is \"Y\" or \"N\""},
      {"[[children]]\ndeposits_to_student = yes\n", 2, 23,
       "Error while parsing value: could not determine value type. Hint: text goes in double quotes, e.g. name = "
       "\"Nell\"; a choice is \"Y\" or \"N\""},
      {"[[children]]\nname = \"Nell\n", 2, 13,
       "Error while parsing string: unescaped control characters other than TAB (U+0009) are explicitly "
       "prohibited. Hint: a text is missing its closing quote \""},
      {"[[children]]\nname = \"A\"\n[children]\n", 3, 1,
       "Error while parsing table header: cannot redefine existing array 'children' as table. Hint: each child "
       "starts with a [[children]] line, with two brackets on each side"},
      {"[[children]]\nname = \"A\"\nname = \"B\"\n", 3, 8,
       "Error while parsing key-value pair: cannot redefine existing string 'name'. Hint: a key or table is given "
       "twice; each child starts with its own [[children]] line"},
      {"[settings]\ncopies: 2\n", 2, 7,
       "Error while parsing key-value pair: expected '=', saw ':'. Hint: each line "
       "of a table is key = value"},
      {"[settings]\ncopies = = 2\n", 2, 10, "Error while parsing value: could not determine value type"},
  };
  for (const auto& c : cases) {
    try {
      read_plan_document(c.text);
      ADD_FAILURE() << "accepted:\n" << c.text;
    } catch (const PlanFileError& e) {
      // The path stays empty: the text never became a table, so there is no field to name and the
      // line and column are all there is.
      EXPECT_EQ(e.path(), "") << c.text;
      EXPECT_EQ(e.line(), c.line) << c.text << e.what();
      EXPECT_EQ(e.column(), c.column) << c.text << e.what();
      EXPECT_EQ(e.reason(), c.reason) << c.text;
    }
  }
  // What reads well is not hinted at: thousands with underscores, a year
  // without quotes.
  const Plan plan = read_plan_toml("[[children]]\nschool_start_year = 2035\nannual_deposits = [12_000]\n");
  EXPECT_EQ(plan.children[0].annual_deposits, std::vector<double>{12000});
}

TEST(PlanToml, AListWrittenWithThousandsSeparatorsIsNoted) {
  // A note is made where one to three digits, a comma with no blank after it and exactly three
  // digits meet. The second list stays just outside that: "12, 500" has a blank, 1000,500 has four
  // digits in front, 7,2500 has four behind.
  const PlanDocument document = read_plan_document(
      "[[children]]\n"
      "annual_deposits = [12,500, 7, 1,250,  3,100, 1,200,300]\n"
      "[[children]]\n"
      "annual_deposits = [12, 500, 1000,500, 7,2500]\n");
  // Stops the test before the notes are indexed. Four is also the proof that the second child's
  // list gave none, as all four belong to the first child.
  ASSERT_EQ(document.notes.size(), 4u);
  EXPECT_EQ(document.notes[0].path, "children[1].annual_deposits[1]");
  // The place is that of the first number of the pair: "annual_deposits = [" takes 19 characters,
  // so 12 stands at column 20.
  EXPECT_EQ(document.notes[0].place.line, 2);
  EXPECT_EQ(document.notes[0].place.column, 20);
  EXPECT_EQ(document.notes[0].message,
            "[12,500] is read as two deposits, 12 and 500; for one deposit of 12500 write 12500 or 12_500");
  EXPECT_EQ(document.notes[1].path, "children[1].annual_deposits[4]");  // 1,250
  EXPECT_EQ(document.notes[2].path, "children[1].annual_deposits[6]");  // 3,100, not "250,  3"
  EXPECT_EQ(document.notes[3].path, "children[1].annual_deposits[8]");  // 1,200 of 1,200,300, once
  // The note changes nothing in what is read: the commas still separate, and the list has ten
  // deposits.
  EXPECT_EQ(document.children[0].annual_deposits, (std::vector<double>{12, 500, 7, 1, 250, 3, 100, 1, 200, 300}));
  // The JSON form has no such ambiguity.
  EXPECT_TRUE(read_plan_document_json(R"({"children": [{"annual_deposits": [12, 500]}]})").notes.empty());
}

TEST(PlanToml, JsonAndTomlOfTheSamePlanGiveTheSameDocument) {
  const std::string toml = R"(
[family]
inflation_rate = 5
fall_spring = "N"
school_start_age = 19
[[children]]
name = "Zo\u00e9"
age = 9
annual_deposits = [100, 200.5]
[[children.cost_groups]]
present_cost = 24000
years = 4
[[children]]
name = "Bo"
birth_date = 2020-02-29
deposits_to_student = true
[settings]
copies = 2
)";
  const std::string json = R"({
  "family": {"inflation_rate": 5, "fall_spring": "N", "school_start_age": 19},
  "children": [
    {"name": "Zo\u00e9", "age": 9, "annual_deposits": [100, 200.5],
     "cost_groups": [{"present_cost": 24000, "years": 4}]},
    {"name": "Bo", "birth_date": "2020-02-29", "deposits_to_student": true}
  ],
  "settings": {"copies": 2}
})";
  const CalendarDate today{2026, 3, 5};
  const PlanDocument from_toml = read_plan_document(toml);
  const PlanDocument from_json = read_plan_document_json(json);
  // Takes either form and finds out from the text which one it is.
  EXPECT_EQ(read_plan_document_any(json).children.size(), 2u);
  EXPECT_EQ(read_plan_document_any(toml).children.size(), 2u);
  zortest::expect_same_plan(resolve_plan(from_toml, today), resolve_plan(from_json, today));
  const Plan plan = resolve_plan(from_json, today);
  EXPECT_EQ(plan.children[0].name, "Zo\x82");
  // The family's starting age of 19 applies to both children: 2026 + 19 - 9 = 2036 for the age and
  // 2020 + 19 = 2039 for the birth date.
  EXPECT_EQ(plan.children[0].school_start_year, "2036");
  EXPECT_EQ(plan.children[1].school_start_year, "2039");
  EXPECT_EQ(plan.children[1].inflation_rate, 5);
  EXPECT_EQ(plan.settings.copies, 2);
  // The JSON writer gives the same document back.
  const PlanDocument again = read_plan_document_json(write_plan_document_json(from_toml));
  zortest::expect_same_plan(resolve_plan(from_toml, today), resolve_plan(again, today));
  // Comparing resolved plans alone would miss a writer that stores the worked-out year or copies
  // the family's rate into the child. The age must come back as an age and the unset rate as
  // unset, or a later change in [family] would no longer reach the child.
  EXPECT_EQ(again.children[0].age, 9);
  EXPECT_FALSE(again.children[0].inflation_rate.has_value());
  // And so does the TOML writer.
  const PlanDocument written = read_plan_document(write_plan_document(from_json));
  zortest::expect_same_plan(resolve_plan(from_json, today), resolve_plan(written, today));
  // The date went in as quoted JSON text and comes back from TOML as the same calendar date, a
  // leap day included.
  EXPECT_EQ(written.children[1].birth_date, (CalendarDate{2020, 2, 29}));
  EXPECT_EQ(written.family.school_start_age, 19);
}

TEST(PlanToml, AJsonTextThatCannotBeReadGivesItsPlace) {
  try {
    read_plan_document_json("{\n  \"children\": [\n    {\"name\": \"A\",}\n  ]\n}\n");
    ADD_FAILURE();
  } catch (const PlanFileError& e) {
    EXPECT_EQ(e.line(), 3);
    EXPECT_EQ(e.column(), 18);
    // Searching backwards from position 0 can match only at the very start, so this checks the
    // beginning of the reason and leaves the rest of the parser's sentence open.
    EXPECT_EQ(e.reason().rfind("the JSON text cannot be read: syntax error while parsing object key", 0), 0u)
        << e.reason();
  }
  // A plan is an object with named parts; a list at the top is good JSON but no plan.
  EXPECT_THROW(read_plan_document_json("[1, 2]"), PlanFileError);
  // The number is 2^64 - 1, which fits no signed integer. It must end in the same kind of error as
  // any other bad age.
  EXPECT_THROW(read_plan_document_json(R"({"children": [{"age": 18446744073709551615}]})"), PlanFileError);
  try {
    // Far above the largest double, about 1.8e308. JSON has no word for infinity, so this is the
    // nearest thing to the inf that the TOML reader refuses.
    read_plan_document_json(R"({"children": [{"trust_yield": 1e999}]})");
    ADD_FAILURE();
  } catch (const PlanFileError& e) {
    EXPECT_EQ(e.reason(), "the JSON text cannot be read: number overflow parsing '1e999'");
  }
}

// What the parental account holds today goes into the record files as a
// deposit of plan year 1, the one place they have for it: added to the
// year's own deposit, kept when the saving years start later, and read as
// people type amounts. The document keeps it apart, so it is written back.
TEST(PlanToml, TheParentalBalanceTodayIsTheDepositOfPlanYearOne) {
  // Makes 2027 plan year 1, which the case with saving_from = 2028 depends on: the saving then
  // starts in plan year 2.
  const CalendarDate today{2027, 1, 4};
  const std::string child =
      "[[children]]\nname = \"Ines\"\nschool_start_year = 2035\n[[children.cost_groups]]\npresent_cost = 20000\n"
      "years = 4\n";
  const struct {
    // Lines for the child's own table. In the second case the balance of 12,500 and the year's
    // 1000 make 13500. In the third the list still counts from 2027: that year's own 1000 drops
    // out because saving starts in 2028, the balance of 8000 stays, and the next two years keep
    // their 1000.
    std::string more;
    std::vector<double> deposits;
  } cases[] = {
      {"parental_starting_balance = 12000\n", {12000}},
      {"parental_starting_balance = \"$12,500\"\nannual_deposits = [1000, 1000]\n", {13500, 1000}},
      {"parental_starting_balance = 8000\nannual_deposits = [1000, 1000, 1000]\nsaving_from = 2028\n", {8000, 1000, 1000}},
      {"annual_deposits = [1000]\n", {1000}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.more);
    // The extra lines go in before the cost group heading; added at the end they would be read as
    // fields of the cost group and refused.
    const std::string text = child.substr(0, child.find("[[children.cost_groups]]")) + c.more +
                             child.substr(child.find("[[children.cost_groups]]"));
    const PlanDocument document = read_plan_document(text);
    const Plan plan = resolve_plan(document, today);
    EXPECT_EQ(plan.children.at(0).annual_deposits, c.deposits);
    // The Plan has only the sum, from which the balance could not be told again. Writing starts
    // from the document, so the amount the user gave comes back as its own field.
    EXPECT_EQ(read_plan_document(write_plan_document(document)).children.at(0).parental_starting_balance,
              document.children.at(0).parental_starting_balance);
  }
}

}  // namespace
}  // namespace zor
