/*
 * Turns plans into the three record files (master, children, funding) with encode_plan and checks
 * the bytes, either directly or by reading them back through the record decoders and decode_plan.
 * Most expectations start from one two-child plan, which a test may alter before encoding. Amounts
 * are compared as singles, since that is the precision in which the record readers return them.
 * The failure tests expect PlanError when a plan cannot be written and RunError when the files
 * cannot be read, and they check the message as well as the type.
 */
#include "input/plan.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "base/run_error.h"
#include "input/input_files.h"
#include "input/record_layout.h"

namespace zor {
namespace {

// Cost groups 2 and 4 stay at their defaults and only four deposits are given, so the round trip
// also covers values the plan leaves out. Amounts such as 4.1 and 120.5 mix numbers a single holds
// exactly with numbers it has to round.
PlanChild sample_child(const std::string& name) {
  PlanChild c;
  c.name = name;
  c.year_of_school_at_start = 2;
  c.school_start_year = "2031";
  c.student_starting_balance = 1500.25;
  c.student_growth_rate = 6.5;
  c.trust_assets = 20000;
  c.trust_yield = 4.1;
  c.cost_groups[0] = {9000, 500, 120.5, 4};
  c.cost_groups[2] = {15000, 0, 0, 2};
  c.annual_deposits = {1000, 1000, 0.3, 2500};
  c.deposits_to_student = 'Y';
  c.rollover_choice = 'B';
  c.parental_growth_rate = 7.25;
  c.first_withdrawal_account = 'N';
  c.inflation_rate = 5.3;
  return c;
}

// The closing string is exactly 5 bytes (escape, @, carriage return, line feed, blank), the one
// length the encoder accepts. The second child gets 51 deposits, the longest schedule allowed,
// while the first keeps 4. Settings not assigned here keep their defaults, and the round trip test
// expects those too.
Plan sample_plan() {
  Plan plan;
  plan.settings.border_colour = 1;
  plan.settings.status_colour = 14;
  plan.settings.print_background = 1;
  plan.settings.closing_string = "\x1b@\r\n ";
  plan.settings.copies = 2;
  plan.settings.final_form_feed = 'B';
  plan.children = {sample_child("Dora"), sample_child("Elmo")};
  plan.children[1].annual_deposits.assign(51, 12.5);
  return plan;
}

std::string field_of(const std::string& record, FieldSpan field) { return std::string(field.in(record)); }

TEST(EncodePlan, RoundTripGivesTheSameStoredValues) {
  const Plan plan = sample_plan();
  const PlanFiles files = encode_plan(plan);
  // The sizes are asserted, not just expected, because the loop below cuts 512-byte records out of
  // the funding file and substr throws when its start lies past the end.
  ASSERT_EQ(files.master.size(), 512u);
  ASSERT_EQ(files.children.size(), 2u * 128);
  ASSERT_EQ(files.funding.size(), 2u * 512);

  const RunSettings s = decode_run_settings(files.master);
  EXPECT_EQ(s.border_colour, 1);
  EXPECT_EQ(s.background_colour, 1);
  EXPECT_EQ(s.foreground_colour, 7);
  EXPECT_EQ(s.status_colour, 14);
  EXPECT_EQ(s.fall_spring, 'Y');
  EXPECT_EQ(s.print_analysis, 1);
  EXPECT_EQ(s.print_background, 1);
  EXPECT_EQ(s.closing_string, "\x1b@\r\n ");
  EXPECT_EQ(s.copies, 2);
  EXPECT_EQ(s.page_numbering, 'Y');
  EXPECT_EQ(s.final_form_feed, 'B');
  EXPECT_EQ(count_children(static_cast<std::int64_t>(files.children.size())), 2);

  for (int n = 1; n <= 2; ++n) {
    const PlanChild& c = plan.children[static_cast<std::size_t>(n - 1)];
    // Children count from 1 and bytes from 0, so child 2 starts at byte 512. The record is built
    // on a view of files.funding, not on a copy of the file.
    const FundingRecord r(std::string_view(files.funding).substr(static_cast<std::size_t>(n - 1) * 512, 512));
    EXPECT_EQ(r.year_of_school_at_start(), c.year_of_school_at_start);
    // The raw text is the whole 5-byte field, so the four-digit year comes back with one blank
    // behind it.
    EXPECT_EQ(r.school_start_year_text(), "2031 ");
    EXPECT_EQ(r.student_starting_balance(), static_cast<float>(c.student_starting_balance));
    EXPECT_EQ(r.student_growth_rate(), static_cast<float>(c.student_growth_rate));
    EXPECT_EQ(r.trust_assets(), static_cast<float>(c.trust_assets));
    EXPECT_EQ(r.trust_yield(), static_cast<float>(c.trust_yield));
    for (int k = 1; k <= 4; ++k) {
      const PlanCostGroup& want = c.cost_groups[static_cast<std::size_t>(k - 1)];
      const CostGroup got = r.cost_group(k);
      EXPECT_EQ(got.present_cost, static_cast<float>(want.present_cost));
      EXPECT_EQ(got.gifts_grants, static_cast<float>(want.gifts_grants));
      EXPECT_EQ(got.student_earnings, static_cast<float>(want.student_earnings));
      EXPECT_EQ(got.years, want.years);
    }
    for (int j = 1; j <= 51; ++j) {
      const auto i = static_cast<std::size_t>(j - 1);
      // A schedule shorter than 51 years reads as zero beyond its end: for the first child, plan
      // years 5 to 51 must give 0.
      const double want = i < c.annual_deposits.size() ? c.annual_deposits[i] : 0.0;
      EXPECT_EQ(r.annual_deposit(j), static_cast<float>(want)) << "plan year " << j;
    }
    EXPECT_EQ(r.deposits_to_student(), 'Y');
    EXPECT_EQ(r.rollover_choice(), 'B');
    EXPECT_EQ(r.parental_growth_rate(), 7.25f);
    EXPECT_EQ(r.first_withdrawal_account(), 'N');
    // The plan holds a percentage but the record reader returns a fraction, so 5.3 comes back as
    // 0.053. The division is done in double and rounded to a single once.
    EXPECT_EQ(r.inflation_rate(), static_cast<float>(5.3 / 100));
  }

  // decode_plan reads the same values back, and encoding them again gives
  // the same bytes.
  const Plan decoded = decode_plan(files);
  ASSERT_EQ(decoded.children.size(), 2u);
  EXPECT_EQ(decoded.children[0].name, "DORA");
  EXPECT_EQ(decoded.children[0].school_start_year, "2031");
  // Years without a deposit after the last one given are not brought back as zeros: 4 deposits
  // return as 4, not as 51.
  EXPECT_EQ(decoded.children[0].annual_deposits.size(), 4u);
  EXPECT_EQ(decoded.children[1].annual_deposits.size(), 51u);
  // The decoded rate is the single nearest to 4.1, which differs from the double 4.1, so comparing
  // with the plain literal would fail.
  EXPECT_EQ(decoded.children[0].trust_yield, static_cast<float>(4.1));
  Plan again = decoded;
  // Decoding gives names in capitals, so the original spellings are put back before encoding
  // again.
  for (std::size_t i = 0; i < again.children.size(); ++i) again.children[i].name = plan.children[i].name;
  EXPECT_EQ(encode_plan(again).funding, files.funding);
  EXPECT_EQ(encode_plan(again).master, files.master);
}

// Plain digits whenever they fit the field, the exponent form only where they
// do not.
TEST(EncodePlan, NumbersAreTheShortestTextThatReadsBack) {
  // The field has 11 characters and a zero before the decimal point is dropped. 1.1e10 has exactly
  // 11 digits and stays plain. 1.1e11 would need 12, so it becomes 11E10, a character shorter than
  // 1.1E11. Likewise 1e-11 written out is a point and 11 digits, 12 characters in all, and becomes
  // 1E-11.
  const struct {
    double value;
    std::string text;
  } cases[] = {
      {0, "0"},          {7, "7"},          {-3, "-3"},          {0.5, ".5"},      {1500.25, "1500.25"},
      {100000, "100000"},   {0.3, ".3"},       {0.001, ".001"},     {12345, "12345"}, {1234567.8, "1234567.8"},
      {1.1e10, "11000000000"}, {1.1e11, "11E10"},  {33333.33, "33333.33"},                 {-0.05, "-.05"}, {0.00001, ".00001"}, {1e-11, "1E-11"},
  };
  for (const auto& c : cases) {
    Plan plan;
    plan.children = {PlanChild{}};
    plan.children[0].student_starting_balance = c.value;  // an 11-byte field
    const PlanFiles files = encode_plan(plan);
    const std::string field = field_of(files.funding, funding_layout::kStudentStartingBalance);
    // The expected texts must not exceed 11 characters, as the unsigned subtraction would wrap
    // round. At exactly 11 no blank is added.
    EXPECT_EQ(field, c.text + std::string(11 - c.text.size(), ' ')) << c.value;
  }
}

TEST(EncodePlan, TheInflationRateReadsBackAsTheSameFraction) {
  // The comparison is exact: a percentage whose text reads back one bit away from the wanted
  // fraction fails.
  for (double percent : {5.0, 3.3, 0.07, 12.34, 99.99}) {
    Plan plan;
    plan.children = {PlanChild{}};
    plan.children[0].inflation_rate = percent;
    const PlanFiles files = encode_plan(plan);
    EXPECT_EQ(FundingRecord(files.funding).inflation_rate(), static_cast<float>(percent / 100)) << percent;
  }
}

TEST(EncodePlan, RefusesWhatTheFilesCannotHold) {
  // Each case makes one change to the sample plan and gives the message it must cause. In the wide
  // deposit case 123456 needs six characters, and the closest five-character text is 123E3, hence
  // the suggested 123000; 120000 fits as 12E4. For 1234.56 the whole dollars 1235 are nearest.
  const struct {
    const char* what;
    std::function<void(Plan&)> change;
    const char* message;
  } cases[] = {
      {"eight children", [](Plan& p) { p.children.resize(8); }, "the plan has 8 children, at most 7"},
      {"a long name", [](Plan& p) { p.children[1].name = std::string(32, 'x'); }, "name has 32 bytes, at most 31"},
      {"short closing string", [](Plan& p) { p.settings.closing_string = "ab"; },
       "settings: printer closing string has 2 bytes, not 5"},
      {"52 deposits", [](Plan& p) { p.children[0].annual_deposits.assign(52, 1); },
       "child 1 (Dora): annual deposits has 52 plan years, at most 51"},
      {"copies of two digits", [](Plan& p) { p.settings.copies = 10; },
       "settings: copies 10 does not fit in 1 character"},
      {"a wide deposit", [](Plan& p) { p.children[1].annual_deposits = {0, 123456}; },
       "child 2 (Elmo): annual deposit of plan year 2 123456 does not fit in 5 characters: the record files keep "
       "whole dollars up to 99,999; above that a round amount such as 120000 (the nearest that fits is 123000)"},
      {"a deposit with cents", [](Plan& p) { p.children[1].annual_deposits = {1234.56}; },
       "child 2 (Elmo): annual deposit of plan year 1 1234.56 does not fit in 5 characters: the record files keep "
       "whole dollars up to 99,999; above that a round amount such as 120000 (the nearest that fits is 1235)"},
      {"a wide rate", [](Plan& p) { p.children[0].student_growth_rate = 6.1234; },
       "child 1 (Dora): student account growth rate 6.1234 does not fit in 5 characters: write the rate with fewer "
       "digits (the nearest that fits is 6.123)"},
      {"three-digit school years", [](Plan& p) { p.children[0].cost_groups[3].years = 100; },
       "child 1 (Dora): cost group 4 school years 100 does not fit in 2 characters"},
      {"beyond a single", [](Plan& p) { p.children[0].trust_assets = 1e39; },
       "child 1 (Dora): trust assets 1e+39 is beyond the range of a stored amount"},
      {"beyond 16 bits", [](Plan& p) { p.settings.border_colour = 40000; },
       "settings: border colour 40000 is outside -32768 to 32767"},
      {"long school start year", [](Plan& p) { p.children[0].school_start_year = "203100"; },
       "child 1 (Dora): school start year \"203100\" is longer than 5 bytes"},
  };
  for (const auto& c : cases) {
    // A fresh plan for each case keeps one change from causing the refusal expected of the next.
    Plan plan = sample_plan();
    c.change(plan);
    try {
      encode_plan(plan);
      // ADD_FAILURE records the failure without throwing or returning, so the remaining cases
      // still run.
      ADD_FAILURE() << c.what << ": accepted";
    } catch (const PlanError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.what << ": " << e.what();
    }
  }
}

TEST(EncodePlan, KeepsEveryByteThePlanDoesNotSet) {
  // Existing files full of bytes the plan does not know, one funding record
  // more than the plan has children, and one child record more.
  PlanFiles existing;
  existing.master = std::string(600, '#');
  existing.children = std::string(3 * 128, '@');
  existing.funding = std::string(3 * 512, '~');
  const Plan plan = sample_plan();
  // The same plan is encoded over the existing files and on its own; the second result shows which
  // bytes are blank when nothing lies underneath.
  const PlanFiles files = encode_plan(plan, &existing);
  const PlanFiles fresh = encode_plan(plan);

  // The comparison below indexes these strings without bounds checks, so wrong sizes must stop the
  // test here.
  ASSERT_EQ(files.master.size(), 600u);
  ASSERT_EQ(files.children.size(), 2u * 128);  // the plan's children, no more
  ASSERT_EQ(files.funding.size(), 3u * 512);   // the extra record is kept
  EXPECT_EQ(files.funding.substr(1024), existing.funding.substr(1024));
  EXPECT_EQ(files.master.substr(512), existing.master.substr(512));

  // Byte by byte: either the fresh encoding sets it (same byte as without
  // existing files) or it is the existing byte.
  const auto check = [](const std::string& got, const std::string& fresh_bytes, const std::string& old, char blank_fill,
                        const char* file) {
    int kept = 0;
    for (std::size_t i = 0; i < fresh_bytes.size(); ++i) {
      // A byte counts as kept if it still has the old filler where the fresh file is blank. Every
      // other byte must equal the fresh one, which includes blanks written as padding inside a set
      // field.
      if (got[i] == old[i] && fresh_bytes[i] == blank_fill) {
        ++kept;
      } else {
        EXPECT_EQ(got[i], fresh_bytes[i]) << file << " byte " << i + 1;
      }
    }
    // Without this count, an encoder that blanked all the old bytes would pass, because its output
    // would equal the fresh files.
    EXPECT_GT(kept, 0) << file;
  };
  check(files.master, fresh.master, existing.master, ' ', "master");
  check(files.children, fresh.children, existing.children, ' ', "children");
  check(files.funding, fresh.funding.substr(0, 1024), existing.funding, ' ', "funding");
  // Unused fields stand where the layout leaves them unused.
  EXPECT_EQ(files.master.substr(8, 8), std::string(8, '#'));       // settings bytes 9-16
  EXPECT_EQ(files.children.substr(31, 97), std::string(97, '@'));  // children bytes 32-128
  EXPECT_EQ(files.funding.substr(0, 2), "~~");                     // funding bytes 1-2
  EXPECT_EQ(files.funding.substr(396, 116), std::string(116, '~'));
  // Set fields are fully set: the name field is padded with blanks.
  EXPECT_EQ(files.children.substr(0, 31), "Dora" + std::string(27, ' '));
  EXPECT_EQ(decode_child_name(files.children), "DORA");
}

TEST(DecodePlan, RefusesEightChildrenAsTheReportProgramDoes) {
  PlanFiles files;
  // 960 bytes are 7.5 records of 128 and count as 8 children. The 895 bytes used further down are
  // one short of 7 full records and count as 7, so an incomplete last record is not dropped.
  files.children = std::string(960, ' ');
  try {
    decode_plan(files);
    ADD_FAILURE() << "eight children accepted";
  } catch (const RunError& e) {
    EXPECT_STREQ(e.what(), "children.zor gives 8 children; the limit is 7 children");
  }
  files.children = std::string(895, ' ');
  EXPECT_EQ(decode_plan(files).children.size(), 7u);
}

// A field that no single can hold is refused naming the child and the
// field, as the report program names them.
TEST(DecodePlan, AnOverflowNamesTheChildAndTheField) {
  Plan plan = sample_plan();
  PlanFiles files = encode_plan(plan);
  // Field positions count from 1, hence the minus one; adding one record length moves to the
  // second child. Four bytes replace four, so the fields behind keep their places.
  const std::size_t at = kFundingRecordLength + funding_layout::kTrustAssets.first - 1;
  files.funding.replace(at, 4, "1E39");
  try {
    decode_plan(files);
    ADD_FAILURE() << "accepted";
  } catch (const RunError& e) {
    // The name is taken from decoding an unaltered encoding, because the message shows it as
    // decoded, in capitals, not as the plan spells it.
    EXPECT_EQ(std::string(e.what()), "Child 2 (" + decode_plan(encode_plan(plan)).children[1].name +
                                         "): Overflow in the trust assets");
  }
}

}  // namespace
}  // namespace zor
