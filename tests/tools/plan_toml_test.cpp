#include "planfile/plan_toml.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>

#include "support/plan_compare.h"
#include "support/random_values.h"

namespace zor {
namespace {

// Any plan at all: every byte in the text fields, doubles of every size,
// sign and fraction, more children and deposits than the files hold (those
// limits belong to the encoder, not to the text form).
class AnyPlan : zortest::RandomValues {
 public:
  using RandomValues::RandomValues;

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
    s.closing_string = bytes(5);
    s.copies = whole();
    s.page_numbering = byte();
    s.final_form_feed = byte();
    const int children = pick(0, 9);
    for (int c = 0; c < children; ++c) {
      PlanChild child;
      child.name = bytes(pick(0, 40));
      child.year_of_school_at_start = whole();
      child.school_start_year = bytes(pick(0, 7));
      child.student_starting_balance = number();
      child.student_growth_rate = number();
      child.trust_assets = number();
      child.trust_yield = number();
      for (auto& group : child.cost_groups) {
        group = {number(), number(), number(), whole()};
      }
      const int deposits = pick(0, 60);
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
  int whole() {
    switch (pick(0, 3)) {
      case 0: return pick(-99, 99);
      case 1: return std::numeric_limits<int>::min();
      case 2: return std::numeric_limits<int>::max();
      default: return pick(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    }
  }
  double number() {
    switch (pick(0, 6)) {
      case 0: return pick(-99999, 99999);
      case 1: return pick(-99999, 99999) / 100.0;
      case 2: return -0.0;
      case 3: return std::ldexp(std::uniform_real_distribution<double>(-1, 1)(random_), pick(-1074, 1023));
      case 4: return std::numeric_limits<double>::max();
      case 5: return std::numeric_limits<double>::denorm_min();
      default: return 9007199254740993.0 * (pick(0, 1) ? 1 : -1);
    }
  }

};

TEST(PlanToml, WritingThenReadingGivesThePlanBack) {
  AnyPlan plans(20240611);
  for (int i = 0; i < 400; ++i) {
    const Plan plan = plans.next();
    const std::string text = write_plan_toml(plan);
    SCOPED_TRACE("plan " + std::to_string(i) + ":\n" + text);
    zortest::expect_same_plan(plan, read_plan_toml(text));
    if (::testing::Test::HasFailure()) break;
  }
}

TEST(PlanToml, TheSamplePlanIsTwoChildrenWithEveryFieldExplained) {
  const Plan sample = sample_plan();
  ASSERT_EQ(sample.children.size(), 2u);
  EXPECT_NE(sample.children[0].name, sample.children[1].name);
  const std::string text = write_plan_toml(sample);
  zortest::expect_same_plan(sample, read_plan_toml(text));

  // In the settings, the first child and its first cost group, every
  // "key = value" line has a comment line right above it.
  const std::string group = "\n[[children.cost_groups]]\n";
  const auto second_group = text.find(group, text.find(group) + 1);
  ASSERT_NE(second_group, std::string::npos);
  std::string previous;
  int fields = 0;
  for (std::size_t start = 0; start < second_group;) {
    const auto end = text.find('\n', start);
    const std::string line = text.substr(start, end - start);
    if (line.find(" = ") != std::string::npos && line[0] != '#' && line[0] != ' ') {
      ++fields;
      EXPECT_EQ(previous.substr(0, 1), "#") << "no comment above " << line;
    }
    if (!line.empty() && line[0] != ' ') previous = line;
    start = end + 1;
  }
  EXPECT_EQ(fields, 11 + 13 + 4);  // settings, child fields with the deposits, one cost group
}

TEST(PlanToml, ControlBytesAreEscapesAndUpperBytesCodePage437) {
  Plan plan;
  plan.settings.closing_string = std::string("\x1B@\r\0\x7F", 5);
  PlanChild child;
  child.name = "Zo\x82 Marie";  // 130 is the e with an acute accent
  child.school_start_year = "2030";
  plan.children.push_back(child);
  const std::string text = write_plan_toml(plan);
  EXPECT_NE(text.find(R"(closing_string = "\u001B@\r\u0000\u007F")"), std::string::npos) << text;
  EXPECT_NE(text.find("name = \"Zo\xC3\xA9 Marie\""), std::string::npos) << text;
  zortest::expect_same_plan(plan, read_plan_toml(text));
}

TEST(PlanToml, LeftOutFieldsTakeTheValuesOfANewPlan) {
  const Plan plan = read_plan_toml(
      "[[children]]\n"
      "name = \"Ada\"\n"
      "annual_deposits = [100, 200.5]\n"
      "[[children.cost_groups]]\n"
      "present_cost = 9000\n"
      "years = 4\n");
  Plan expected;
  PlanChild ada;
  ada.name = "Ada";
  ada.annual_deposits = {100, 200.5};
  ada.cost_groups[0].present_cost = 9000;
  ada.cost_groups[0].years = 4;
  expected.children.push_back(ada);
  zortest::expect_same_plan(expected, plan);
  EXPECT_TRUE(read_plan_toml("").children.empty());
}

TEST(PlanToml, ABadPlanIsRefusedWithItsLineAndField) {
  const struct {
    const char* text;
    int line;
    int child;
    const char* field;
    const char* message_part;
  } cases[] = {
      {"[settings]\ncopies = = 2\n", 2, 0, "", "line 2: "},
      {"[settings]\ncopies = \"two\"\n", 2, 0, "settings.copies", "expected a whole number, found a string"},
      {"[settings]\ncopies = 2.0\n", 2, 0, "settings.copies", "expected a whole number"},
      {"[settings]\ncopies = 3000000000\n", 2, 0, "settings.copies", "out of range"},
      {"[settings]\ncopeis = 2\n", 2, 0, "settings.copeis", "unknown field"},
      {"[setting]\ncopies = 2\n", 1, 0, "setting", "unknown field"},
      {"[settings]\nfall_spring = \"YN\"\n", 2, 0, "settings.fall_spring", "exactly one character"},
      {"[settings]\nfall_spring = \"\"\n", 2, 0, "settings.fall_spring", "exactly one character"},
      {"[settings]\nclosing_string = \"abc\"\n", 2, 0, "settings.closing_string", "exactly 5 bytes, found 3"},
      {"[settings]\nclosing_string = \"\\u20AC    \"\n", 2, 0, "settings.closing_string",
       "U+20AC is not one of code page 437"},
      {"children = 3\n", 1, 0, "children", "expected [[children]] tables"},
      {"[[children]]\nname = \"A\"\n[[children]]\nname = 7\n", 4, 2, "name", "expected a string, found a whole number"},
      {"[[children]]\ntrust_yield = inf\n", 2, 1, "trust_yield", "expected a finite number"},
      {"[[children]]\ntrust_yield = true\n", 2, 1, "trust_yield", "expected a number, found true or false"},
      {"[[children]]\nannual_deposits = 5\n", 2, 1, "annual_deposits", "expected an array of numbers"},
      {"[[children]]\nannual_deposits = [1,\n 2,\n \"x\"]\n", 4, 1, "annual_deposits[3]", "expected a number"},
      {"[[children]]\n[[children.cost_groups]]\n[[children.cost_groups]]\n[[children.cost_groups]]\n"
       "[[children.cost_groups]]\n[[children.cost_groups]]\nyears = 1\n",
       6, 1, "cost_groups", "at most 4 cost groups"},
      {"[[children]]\n[[children.cost_groups]]\nyears = 1\n[[children.cost_groups]]\nyeers = 2\n", 5, 1,
       "cost_groups[2].yeers", "unknown field"},
  };
  for (const auto& c : cases) {
    try {
      read_plan_toml(c.text);
      ADD_FAILURE() << "accepted:\n" << c.text;
    } catch (const PlanFileError& e) {
      EXPECT_EQ(e.line(), c.line) << c.text << e.what();
      EXPECT_EQ(e.child(), c.child) << c.text << e.what();
      EXPECT_EQ(e.field(), c.field) << c.text << e.what();
      EXPECT_NE(std::string(e.what()).find(c.message_part), std::string::npos) << e.what();
      if (c.child > 0) {
        EXPECT_NE(std::string(e.what()).find("child " + std::to_string(c.child) + ": "), std::string::npos)
            << e.what();
      }
    }
  }
}

}  // namespace
}  // namespace zor
