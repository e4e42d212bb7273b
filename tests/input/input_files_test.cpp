/*
 * Feeds hand-written field texts and whole records to the decoding functions and compares the
 * results with exact values, without tolerances. The tests climb from the text of a number to a
 * double, then to the stored single and 16-bit forms, and last to the settings, child and funding
 * records built on those. Two helpers start from a blank record and place texts at given spans, so
 * a test names just the fields it cares about. The record tests keep two cases apart: blank bytes
 * that are present, and bytes past the end of a short record, which read as zero bytes. The tests
 * share no state and can run in any order.
 */
#include "input/input_files.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "input/record_layout.h"

namespace zor {
namespace {

using namespace std::string_literals;

// The rows pin where reading stops. "1.2.3" ends at the second point and gives 1.2, "&O789" ends
// at the 8 and gives 7, and "1E+" drops an exponent without digits and keeps 1. "-&H10" gives 0
// because the prefix does not count after a sign.
TEST(DecodeNumber, EveryFormOfTheFieldText) {
  const struct {
    // A std::string rather than a character pointer, so that the rows with the s suffix keep their
    // zero bytes and what follows them.
    std::string field;
    double value;
  } cases[] = {
      // Blanks, tabs, line feeds and carriage returns are skipped anywhere.
      {"1 2", 12},
      {"  42  ", 42},
      {"\t1\n2\r3", 123},
      {"- 5", -5},
      {"1 . 5", 1.5},
      {"1 E 2", 100},
      // Sign, digits, one point.
      {"+7", 7},
      {"-0.25", -0.25},
      {".5", 0.5},
      {"5.", 5},
      {"1.2.3", 1.2},
      {"007", 7},
      // Exponent: E or D, either case, optional sign, digits.
      {"1E3", 1000},
      {"1e3", 1000},
      {"25D-1", 2.5},
      {"25d+1", 250},
      {"1E", 1},
      {"1E+", 1},
      {"2.5E-2x", 0.025},
      // Hexadecimal and octal.
      {"&H1F", 31},
      {"&Hff", 255},
      {"& H 10", 16},
      {"&O17", 15},
      {"&O789", 7},
      {"&H", 0},
      {"&O", 0},
      // The number ends at the first character that cannot continue it.
      {"12abc", 12},
      {"12,5", 12},
      {"3-4", 3},
      {"12\0""3"s, 12},
      // No number at all reads as 0.
      {"", 0},
      {"     ", 0},
      {"abc", 0},
      {"\0\0\0\0\0"s, 0},
      {"-", 0},
      {".", 0},
      {"+.E5", 0},
      {"&X12", 0},
      {"E5", 0},
      {"-&H10", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(decode_number(c.field), c.value) << '"' << c.field << '"';
  }
}

// The expected values are rounded once, by the compiler. The long integers lie above 2^53 and have
// more digits than a double keeps, so a reading that rounds after each digit could end on a
// neighbouring double.
TEST(DecodeNumber, IsCorrectlyRoundedInDouble) {
  EXPECT_EQ(decode_number("0.1"), 0.1);
  EXPECT_EQ(decode_number("2.675"), 2.675);
  EXPECT_EQ(decode_number("123456789012345678"), 123456789012345678.0);
  EXPECT_EQ(decode_number("&H1FFFFFFFFFFFFF1"), static_cast<double>(0x1FFFFFFFFFFFFF1ULL));
  EXPECT_EQ(decode_number("&O1777777777777777777761"), static_cast<double>(01777777777777777777761ULL));
}

// The quick reading of plain whole numbers gives the general reading's
// double bit for bit: on every form a field holds (each odd one of the
// table above, whole numbers at the edge of 15 digits and past it, signs,
// blanks inside, zero bytes of a short record) and on many texts made of
// the characters numbers are written with.
TEST(DecodeNumber, TheQuickWayForWholeNumbersIsTheGeneralReading) {
  std::vector<std::string> fields = {"", " ", "0", "-0", "+0", "00000", "7", "-7", "+7", " 1 2 3 ", "\t-\r4\n5",
                                     "999999999999999", "-999999999999999", "1000000000000000",
                                     "9007199254740993", "123456789012345678", "000000000000000000001", "12-",
                                     "--1", "+-1", "-+1", "1+", "12.", "12.0", "12E0", "12D", "12e", "&H12",
                                     "&O17", "1,000", "99800", "101E3", std::string("12\0\0", 4),
                                     std::string("\0", 1), "5000    ", "   -24000"};
  // The seed is fixed and the generator's sequence is laid down by the standard, so a failing text
  // turns up again on the next run. Taking remainders instead of using a library distribution
  // keeps the texts the same across standard libraries.
  std::mt19937 random(20270104);
  // The blank is repeated so that it is drawn more often than a sign or a letter. The zero byte is
  // appended separately because a string literal would otherwise end at it.
  const std::string alphabet = std::string("0123456789      +-.EeDd&HOx\t", 29) + std::string(1, '\0');
  for (int i = 0; i < 200000; ++i) {
    std::string field;
    // Lengths run from 0 to 17, so the texts fall on both sides of the 15-digit edge.
    const std::size_t length = random() % 18;
    // Mostly digits, so that many texts are whole numbers of every length.
    for (std::size_t k = 0; k < length; ++k) {
      field += random() % 3 != 0 ? static_cast<char>('0' + random() % 10) : alphabet[random() % alphabet.size()];
    }
    fields.push_back(field);
  }
  for (long long n = -1100; n <= 1100; ++n) fields.push_back(std::to_string(n));
  // Runs of nines are the largest value of each length: 999999999999999 is the last with 15
  // digits, and the next row already has 16.
  for (int digits = 1; digits <= 18; ++digits) {
    fields.push_back(std::string(static_cast<std::size_t>(digits), '9'));
    fields.push_back("-" + std::string(static_cast<std::size_t>(digits), '9'));
  }
  for (const std::string& field : fields) {
    const double quick = decode_number(field);
    const double general = decode_number_of_any_form(field);
    // The bytes are compared because == takes 0.0 and -0.0 for equal, and a lost or added sign of
    // zero must show. ASSERT stops at the first differing text instead of reporting thousands.
    ASSERT_EQ(std::memcmp(&quick, &general, sizeof quick), 0) << '"' << field << "\": " << quick << " / " << general;
  }
}

// "-1E-999" is too small for a double and becomes zero, which must then lose its sign as "-0"
// does. Too large a number becomes infinity here without an error; refusing it is left to the
// stored forms tested below.
TEST(DecodeNumber, ZeroHasNoSignAndExtremesSaturate) {
  EXPECT_FALSE(std::signbit(decode_number("-0")));
  EXPECT_FALSE(std::signbit(decode_number("-1E-999")));
  EXPECT_TRUE(std::isinf(decode_number("1E999")));
  EXPECT_TRUE(std::isinf(decode_number("-1D400")));
}

TEST(DecodeStored, SinglesAndIntegersAsStored) {
  EXPECT_EQ(decode_single("0.1"), 0.1f);
  // 16777217 is 2^24 + 1, halfway between the singles 16777216 and 16777218; the tie goes to the
  // even one.
  EXPECT_EQ(decode_single("16777217"), 16777216.0f);
  // Halves go to the even neighbour: 2.5 gives 2, 3.5 gives 4 and -2.5 gives -2. Adding a half and
  // truncating would give 3 for the first.
  EXPECT_EQ(decode_int16("2.5"), 2);
  EXPECT_EQ(decode_int16("3.5"), 4);
  EXPECT_EQ(decode_int16("-2.5"), -2);
  EXPECT_EQ(decode_int16("&H7FFF"), 32767);
  // &H8000 is 32768, one past the range. It must overflow and not wrap round to -32768.
  EXPECT_THROW(decode_int16("&H8000"), RunError);
  // 1E39 is a finite double but exceeds the largest single, about 3.4E38. 1E999 is already
  // infinite as a double and must be refused as well.
  EXPECT_THROW(decode_single("1E39"), RunError);
  EXPECT_THROW(decode_single("1E999"), RunError);
  try {
    decode_int16("99999");
    FAIL();
  } catch (const RunError& e) {
    EXPECT_STREQ(e.what(), "Overflow");
  }
}

// A master record with the given bytes at the given record positions.
std::string master_record(std::initializer_list<std::pair<FieldSpan, std::string>> fields) {
  std::string record(kMasterRecordLength, ' ');
  // Spans count bytes from 1 and the string from 0: the copies field, first byte 389, goes to
  // index 388. As many characters are replaced as are put in, so later fields keep their
  // positions. The width is not checked here, so a caller must keep the text within its field.
  for (const auto& [field, text] : fields) record.replace(static_cast<std::size_t>(field.first - 1), text.size(), text);
  return record;
}

TEST(DecodeRunSettings, ReadsEverySettingFromItsPosition) {
  namespace m = master_layout;
  const RunSettings s = decode_run_settings(master_record({{m::kBorderColour, "01"},
                                                           {m::kBackgroundColour, "07"},
                                                           {m::kForegroundColour, "00"},
                                                           {m::kStatusColour, "15"},
                                                           {m::kFallSpring, "x"},
                                                           {m::kPrintAnalysis, "1"},
                                                           {m::kPrintBackground, "1"},
                                                           {m::kClosingString, "\x1b@ \r\n"},
                                                           {m::kCopies, "3"},
                                                           {m::kPageNumbering, "Y"},
                                                           {m::kFinalFormFeed, "B"}}));
  EXPECT_EQ(s.border_colour, 1);
  EXPECT_EQ(s.background_colour, 7);
  EXPECT_EQ(s.foreground_colour, 0);
  EXPECT_EQ(s.status_colour, 15);
  EXPECT_EQ(s.fall_spring, 'x');
  EXPECT_EQ(s.print_analysis, 1);
  EXPECT_EQ(s.print_background, 1);
  // All five bytes come back as they are, with the blank and the line end untrimmed.
  EXPECT_EQ(s.closing_string, "\x1b@ \r\n");
  EXPECT_EQ(s.copies, 3);
  EXPECT_EQ(s.page_numbering, 'Y');
  EXPECT_EQ(s.final_form_feed, 'B');
  // The positions themselves, as the file layout gives them.
  EXPECT_EQ(m::kCopies.first, 389);
  EXPECT_EQ(m::kPageNumbering.first, 391);
  EXPECT_EQ(m::kFinalFormFeed.first, 399);
}

TEST(DecodeRunSettings, AMissingOrShortRecordIsZeroBytes) {
  for (const std::string& record : {""s, "0107"s}) {
    const RunSettings s = decode_run_settings(record);
    EXPECT_EQ(s.print_analysis, 0);
    EXPECT_EQ(s.print_background, 0);
    EXPECT_EQ(s.copies, 0);
    EXPECT_EQ(s.fall_spring, '\0');
    EXPECT_EQ(s.page_numbering, '\0');
    EXPECT_EQ(s.closing_string, std::string(5, '\0'));
  }
  // The four bytes that are present still count: "01" is the border colour and "07" the
  // background.
  EXPECT_EQ(decode_run_settings("0107").background_colour, 7);
  // A blank copies position reads as 0 (the driver makes it 1).
  EXPECT_EQ(decode_run_settings(master_record({})).copies, 0);
}

// 64 is 0.5 records and gives 0, 192 is 1.5 and gives 2, 320 is 2.5 and gives 2, 448 is 3.5 and
// gives 4. A file cut short can therefore count a child whose record is incomplete.
TEST(CountChildren, LengthOver128RoundedHalfToEven) {
  const struct {
    std::int64_t length, children;
  } cases[] = {{0, 0}, {63, 0}, {64, 0}, {65, 1}, {128, 1}, {192, 2}, {320, 2}, {384, 3}, {448, 4},
               {895, 7}, {896, 7}, {960, 8}, {1000, 8}};
  for (const auto& c : cases) EXPECT_EQ(count_children(c.length), c.children) << c.length;
}

// Lowering means subtracting 32 from the code, whether or not it is a letter: "{" (123) becomes
// "[" (91), and byte 130 becomes 98, "b". Codes must be compared as unsigned, or bytes from 128 up
// would look negative and stay unchanged. A tab does not end the name.
TEST(DecodeChildName, UpToTheFirstBlankWithCodesAbove96Lowered) {
  const struct {
    std::string field, name;
  } cases[] = {
      {"Mary Ann", "MARY"},
      {"john", "JOHN"},
      {" leading", ""},
      {"{x}~", "[X]^"},
      {"\x82" "b", "bB"},
      {"\xff", "\xdf"},
      {"tab\there", "TAB\tHERE"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZ01234567", "ABCDEFGHIJKLMNOPQRSTUVWXYZ01234"},
  };
  for (const auto& c : cases) {
    std::string record = c.field;
    // Padding with blanks gives "john" the blank that ends it; left short, the record would go on
    // with zero bytes, which belong to the name.
    record.resize(kChildRecordLength, ' ');
    EXPECT_EQ(decode_child_name(record), c.name) << c.field;
  }
  // A missing record: 31 zero bytes (the zero byte is not a blank).
  EXPECT_EQ(decode_child_name(""), std::string(31, '\0'));
  // The rest of the record after byte 31 is never part of the name.
  EXPECT_EQ(decode_child_name(std::string(31, 'a') + "bbbb"), std::string(31, 'A'));
}

// A funding record with the given texts at the given spans.
std::string funding_record(std::initializer_list<std::pair<FieldSpan, std::string>> fields) {
  std::string record(kFundingRecordLength, ' ');
  for (const auto& [field, text] : fields) {
    // A text wider than its field would spill into the next one and make a test check something
    // else than it says.
    EXPECT_LE(static_cast<int>(text.size()), field.width);
    record.replace(static_cast<std::size_t>(field.first - 1), text.size(), text);
  }
  return record;
}

TEST(FundingRecord, EachFieldFromItsBytes) {
  namespace f = funding_layout;
  const FundingRecord r(funding_record({
      {f::kYearOfSchoolAtStart, "3"},
      {f::kSchoolStartYear, "2031 "},
      {f::kStudentStartingBalance, "1500.25"},
      {f::kStudentGrowthRate, "6.5"},
      {f::kTrustAssets, "20000"},
      {f::kTrustYield, "4"},
      {f::cost_group_field(1, f::kGroupPresentCost), "9000"},
      {f::cost_group_field(1, f::kGroupGiftsGrants), "500"},
      {f::cost_group_field(1, f::kGroupStudentEarnings), "1200"},
      {f::cost_group_field(1, f::kGroupYears), "4"},
      {f::cost_group_field(4, f::kGroupPresentCost), "15000"},
      {f::cost_group_field(4, f::kGroupYears), "2"},
      {f::annual_deposit_field(1), "1000"},
      {f::annual_deposit_field(51), "51"},
      {f::kDepositsToStudent, "Y"},
      {f::kRolloverChoice, "B"},
      {f::kParentalGrowthRate, "7.25"},
      {f::kFirstWithdrawalAccount, "N"},
      {f::kInflationRate, "5.0"},
  }));
  EXPECT_EQ(r.year_of_school_at_start(), 3);
  // The year is kept both as its five raw bytes, trailing blank included, and as a number.
  EXPECT_EQ(r.school_start_year_text(), "2031 ");
  EXPECT_EQ(r.school_start_year_number(), 2031);
  EXPECT_EQ(r.student_starting_balance(), 1500.25f);
  EXPECT_EQ(r.student_growth_rate(), 6.5f);
  EXPECT_EQ(r.trust_assets(), 20000.0f);
  EXPECT_EQ(r.trust_yield(), 4.0f);
  const CostGroup g1 = r.cost_group(1);
  EXPECT_EQ(g1.present_cost, 9000.0f);
  EXPECT_EQ(g1.gifts_grants, 500.0f);
  EXPECT_EQ(g1.student_earnings, 1200.0f);
  EXPECT_EQ(g1.years, 4);
  // The same bytes as the gifts of cost group 1, read through a second accessor.
  EXPECT_EQ(r.pre_school_gifts(), 500.0f);
  EXPECT_EQ(r.cost_group(2).years, 0);  // blank years: the group contributes none
  EXPECT_EQ(r.cost_group(4).present_cost, 15000.0f);
  EXPECT_EQ(r.cost_group(4).years, 2);
  EXPECT_EQ(r.annual_deposit(1), 1000.0f);
  EXPECT_EQ(r.annual_deposit(2), 0.0f);
  EXPECT_EQ(r.annual_deposit(51), 51.0f);
  EXPECT_EQ(r.deposits_to_student(), 'Y');
  EXPECT_EQ(r.rollover_choice(), 'B');
  EXPECT_EQ(r.parental_growth_rate(), 7.25f);
  EXPECT_EQ(r.first_withdrawal_account(), 'N');
  // The inflation rate comes back as a fraction, 5.0 becoming 0.05, while the growth rates and the
  // trust yield above stay in percent.
  EXPECT_EQ(r.inflation_rate(), static_cast<float>(5.0 / 100));
  // Groups run from 1 to 4 and deposits end at 51. A number outside must throw, since the computed
  // span would otherwise point at bytes of other fields.
  EXPECT_THROW(r.cost_group(0), std::out_of_range);
  EXPECT_THROW(r.cost_group(5), std::out_of_range);
  EXPECT_THROW(r.annual_deposit(52), std::out_of_range);
}

TEST(FundingRecord, ByteBoundariesOfTheLayout) {
  namespace f = funding_layout;
  EXPECT_EQ(f::cost_group_field(4, f::kGroupYears).first, 117);
  EXPECT_EQ(f::cost_group_field(4, f::kGroupYears).last(), 118);
  EXPECT_EQ(f::annual_deposit_field(51).last(), 377);
  // Digits running into the next field do not join the number: byte 20 ends
  // the starting balance, byte 21 starts the growth rate.
  std::string record(kFundingRecordLength, ' ');
  // Index 9 with 11 characters fills bytes 10 to 20, and index 20 begins at byte 21, so no blank
  // separates the two numbers. A reading that ignored the width would see 1234567890199999.
  record.replace(9, 11, "12345678901");
  record.replace(20, 5, "99999");
  const FundingRecord r(record);
  EXPECT_EQ(r.student_starting_balance(), 12345678901.0f);
  EXPECT_EQ(r.student_growth_rate(), 99999.0f);
}

TEST(FundingRecord, AMissingRecordReadsAsZeroBytes) {
  const FundingRecord r("");
  // The record is filled up to its full length when it is built, so the accessors find bytes at
  // their spans even for an empty input.
  EXPECT_EQ(r.bytes(), std::string(kFundingRecordLength, '\0'));
  EXPECT_EQ(r.year_of_school_at_start(), 0);
  EXPECT_EQ(r.school_start_year_text(), std::string(5, '\0'));
  EXPECT_EQ(r.student_starting_balance(), 0.0f);
  EXPECT_EQ(r.inflation_rate(), 0.0f);
  EXPECT_EQ(r.first_withdrawal_account(), '\0');
  EXPECT_EQ(r.rollover_choice(), '\0');
}

TEST(FundingRecord, AFieldDecodesOnlyWhenAsked) {
  // A field that cannot be stored fails only when it is read.
  std::string record(kFundingRecordLength, ' ');
  record.replace(funding_layout::kTrustAssets.first - 1, 5, "1E99");
  const FundingRecord r(record);
  // Building the record did not throw, and a field beside the bad one still reads normally.
  EXPECT_EQ(r.student_starting_balance(), 0.0f);
  EXPECT_THROW(r.trust_assets(), RunError);
}

}  // namespace
}  // namespace zor
