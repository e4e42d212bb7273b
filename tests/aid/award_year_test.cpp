// The award-year file: the built-in 2026-27 figures as the published
// tables give them, and refusals that name the key at fault.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "aid/award_year.h"
#include "aid/student_aid_index.h"
#include "support/test_paths.h"

namespace zor::aid {
namespace {

std::string award_year_text() {
  std::ifstream in(zortest::source_dir() + "/data/aid-2026-27/award-year.toml");
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(AwardYear, PublishedTablesByFamilySize) {
  const AwardYear& y = award_year_2026_27();
  EXPECT_EQ(y.name, "2026-27");
  struct Case {
    int size;
    Dollars parents;
  };
  for (const Case& c : {Case{1, 29190}, Case{2, 29190}, Case{3, 36330}, Case{6, 61930}, Case{7, 68920}, Case{9, 82900}}) {
    EXPECT_EQ(y.parent_ipa.for_size(c.size), c.parents) << c.size;
  }
  EXPECT_EQ(y.with_dependents_ipa_married.for_size(7), 109480);
  EXPECT_EQ(y.with_dependents_ipa_unmarried.for_size(3), 68430);
}

TEST(AwardYear, AnotherYearsFileChangesTheFiguresWithoutNewCode) {
  // The same student under a year whose student allowance is 1,000
  // higher: a dependent student earning 70,000 with tax 1,000 (payroll
  // 4,340 + 1,015 = 5,355).
  std::string text = award_year_text();
  const std::size_t at = text.find("student_ipa = 11770");
  ASSERT_NE(at, std::string::npos);
  text.replace(at, 19, "student_ipa = 12770");
  const AwardYear next = read_award_year(text, "award-year.toml");
  EXPECT_EQ(next.dependent_student_ipa, 12770);
  SaiInputs in;
  in.formula = Formula::dependent;
  in.family_size = 2;
  in.parent.present = true;
  in.parent.filed_return = true;
  in.student.present = true;
  in.student.filed_return = true;
  in.student.earnings = 70000;
  in.student.adjusted_gross_income = 70000;
  in.student.income_tax = 1000;
  // Parents: no income, so AAI = -29,190 (a family of 2's allowance) and
  // the parents' contribution is -1,870. The student: allowances 1,000 +
  // 5,355 + 11,770 + 29,190 = 47,315; available 22,685; half 11,343 (from
  // 11,342.5). SAI 11,343 - 1,870 = 9,473. With 12,770: available 21,685,
  // half 10,843 (from 10,842.5); SAI 8,973.
  EXPECT_EQ(student_aid_index(in, award_year_2026_27()).formula_sai, 9473);
  EXPECT_EQ(student_aid_index(in, next).formula_sai, 8973);
}

TEST(AwardYear, RefusesAFileWithAMissingOrWrongFigure) {
  const std::string good = award_year_text();
  ASSERT_FALSE(good.empty());
  struct Case {
    std::string from;
    std::string to;
    std::string message;
  };
  const Case cases[] = {
      {"student_ipa = 11770", "", "dependent.student_ipa: missing"},
      {"student_ipa = 11770", "student_ipa = \"11770\"", "dependent.student_ipa: expected a whole number"},
      {"{ over = 27300", "{ over = 21000", "schedule.brackets: the brackets must rise"},
      {"award_year = \"2026-27\"", "award_year = ", "award-year.toml"},
  };
  for (const Case& c : cases) {
    std::string text = good;
    const std::size_t at = text.find(c.from);
    ASSERT_NE(at, std::string::npos) << c.from;
    text.replace(at, c.from.size(), c.to);
    try {
      read_award_year(text, "award-year.toml");
      ADD_FAILURE() << "read: " << c.to;
    } catch (const AwardYearError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

}  // namespace
}  // namespace zor::aid
