/*
 * Checks writing plans to the record files, reading them back and the command line around both.
 * Random plans go through the library calls in this process and are compared field by field and
 * byte by byte, while the other tests run the zorplan program on a small sample plan. The helpers
 * in between snapshot a folder's three files, list what a write left beside them and mark the
 * bytes a plan may change. Refusals are tested by comparing such snapshots, and in one test by
 * running zorrep on the same plan.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "input/input_files.h"
#include "input/record_layout.h"
#include "planfile/plan_toml.h"
#include "support/plan_compare.h"
#include "support/random_values.h"
#include "support/test_paths.h"
#include "support/tool_runs.h"
#include "recordfiles/plan_files.h"

namespace zor::tools {
namespace {

using namespace zor::recordfiles;

// The current year given to `write_plan` in the random tests. The start years and school years
// drawn below are chosen to fit it, so a change here calls for a look at those ranges.
constexpr std::int16_t kYear = 2025;

// Plans as a user writes them and as `show` prints them: every value fits
// its field and is in its shortest form, names hold no blank at their end
// (the padding of the field), the screen colours are in the screen's
// ranges, the school years fit the 51 plan years in 2025.
class FittingPlan : zortest::RandomValues {
 public:
  using RandomValues::RandomValues;

  // Draws the next plan of the sequence that the seed fixes. The values come from one stream, so
  // adding, removing or moving a draw changes the rest of this plan and all later ones.
  Plan next() {
    Plan plan;
    auto& s = plan.settings;
    s.border_colour = pick(0, 15);
    s.background_colour = pick(0, 15);
    s.foreground_colour = pick(0, 31);
    s.status_colour = pick(0, 31);
    s.fall_spring = byte();
    s.print_analysis = pick(0, 9);
    s.print_background = pick(0, 9);
    s.closing_string = bytes(5);
    s.copies = pick(0, 9);
    s.page_numbering = byte();
    s.final_form_feed = byte();
    // No children at all is one of the cases, and seven is as many as the files hold.
    const int children = pick(0, 7);
    for (int c = 0; c < children; ++c) {
      PlanChild child;
      const int name_length = pick(0, 31);
      // A name can hold any byte value, including zero and code page letters; just a blank at its
      // end is ruled out, by the next line.
      for (int i = 0; i < name_length; ++i) child.name += static_cast<char>(pick(0, 255));
      while (!child.name.empty() && child.name.back() == ' ') child.name.back() = 'x';
      // The range is what two characters can show, from -9 to 99.
      child.year_of_school_at_start = pick(-9, 99);
      // The field holds text of up to five bytes, so the list mixes plain years with an empty
      // text, letters, a leading blank, hexadecimal (&H7E9 is 2025) and an exponent (2.0E3 is
      // 2000). The text itself has to survive the round trip, not just the number it stands for.
      static const char* const kStarts[] = {"2025", "2024", "2031", "", "abc", " 2028", "&H7E9", "2.0E3", "1990"};
      child.school_start_year = kStarts[pick(0, 8)];
      child.student_starting_balance = amount(7);
      child.student_growth_rate = rate();
      child.trust_assets = amount(7);
      child.trust_yield = rate();
      int school_years_left = 36;  // 2031 starts in plan year 7: 7 + 36 + 1 <= 51
      for (auto& group : child.cost_groups) {
        // Each group draws from what the earlier ones left: after two groups of 9 years, 18 of the
        // 36 remain. When nothing is left, the later groups get 0 years.
        const int years = pick(0, std::min(9, school_years_left));
        school_years_left -= years;
        group = {std::fabs(amount(5)), amount(5), amount(5), years};  // a cost is never below 0
      }
      const int deposits = pick(0, 51);
      for (int j = 0; j < deposits; ++j) child.annual_deposits.push_back(amount(5));
      // A 0 at the end could not be told from a year without a deposit when the files are read
      // back, and the list would return shorter. Zeros inside the list stay.
      if (!child.annual_deposits.empty() && child.annual_deposits.back() == 0) child.annual_deposits.back() = 1;
      child.deposits_to_student = byte();
      child.rollover_choice = byte();
      child.parental_growth_rate = rate();
      child.first_withdrawal_account = byte();
      child.inflation_rate = rate();
      plan.children.push_back(child);
    }
    return plan;
  }

 private:
  // A number of at most `width` characters with at most 2 decimals, as
  // the double nearest to its decimal text.
  double amount(int width) {
    // Decimals and their point use up part of the width. With a width of 5 and 2 decimals, 5 - 3 =
    // 2 digits remain before the point, so the number drawn is at most 9999 and the amount at most
    // 99.99.
    const int decimals = pick(0, 2);
    const int room = width - (decimals ? decimals + 1 : 0);
    const int digits = pick(1, room);
    std::string text = std::to_string(pick(0, static_cast<int>(std::pow(10, digits + decimals)) - 1));
    if (decimals) {
      // Short numbers get zeros in front, so that a digit stands before the point: 7 with 2
      // decimals becomes `007` and then `0.07`.
      text.insert(0, std::string(static_cast<std::size_t>(std::max(0, decimals + 1 - static_cast<int>(text.size()))), '0'));
      text.insert(text.size() - static_cast<std::size_t>(decimals), ".");
    }
    // Parsing the finished text gives the same double that a reader of that text gets; dividing by
    // a power of ten is not needed.
    double value = std::stod(text);
    // A minus sign takes a character as well, so only texts shorter than the width can turn
    // negative, one in ten of them. Zero is left out, which keeps a negative zero from being
    // drawn.
    if (value != 0 && static_cast<int>(text.size()) < width && pick(0, 9) == 0) value = -value;
    return value;
  }
  // A rate in percent from 0 to 99.99.
  double rate() { return pick(0, 1) ? pick(0, 99) : std::stod(std::to_string(pick(0, 9999)) + "e-2"); }

};

// Runs the built program as a separate process. Tests that need a plan as a value call the library
// directly instead.
zortest::ProcessResult zorplan(const std::vector<std::string>& arguments, const zortest::ProcessOptions& options = {}) {
  return zortest::run_tool("zorplan", arguments, options);
}

// The raw bytes of the three record files at one moment. The defaulted comparison makes a single
// `EXPECT_EQ` cover all of them.
struct Folder {
  std::string master, children, funding;
  bool operator==(const Folder&) const = default;
};

// GoogleTest finds this function by its name and argument and uses it when a comparison fails. The
// sizes are printed in place of the contents, which are binary.
void PrintTo(const Folder& folder, std::ostream* out) {
  *out << "zor.mst of " << folder.master.size() << " bytes, children.zor of " << folder.children.size()
       << ", funding.zor of " << folder.funding.size();
}

// Reads the files one after another, so it should be called when no write is under way.
Folder folder_bytes(const std::filesystem::path& folder) {
  return {zortest::file_bytes(folder / kMasterFileName), zortest::file_bytes(folder / kChildrenFileName),
          zortest::file_bytes(folder / kFundingFileName)};
}

// An empty result means that a write has cleaned up after itself. Plan files that a test puts in
// the folder are not listed, as long as their names neither start with a dot nor contain
// `zorplan-`.
std::vector<std::string> leftovers(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    // What a write makes beside the files: hidden names (new files, kept
    // old ones, the journal).
    const std::string name = entry.path().filename().string();
    if (name.starts_with(".") || name.find("zorplan-") != std::string::npos) names.push_back(name);
  }
  return names;
}

// Each plan goes to TOML, is parsed, written to the files, read back and turned into TOML again.
// Both the values and the final text must match the start, so a loss on the way shows even where
// two texts would give the same value.
TEST(ZorplanWrite, WriteThenShowGivesThePlanBack) {
  // The fixed seed makes a failing plan come back at the same index on the next run.
  FittingPlan plans(77);
  const zortest::TempDir temp;
  const std::filesystem::path folder = temp.path();
  for (int i = 0; i < 300; ++i) {
    const Plan plan = plans.next();
    const std::string text = write_plan_toml(plan);
    SCOPED_TRACE("plan " + std::to_string(i) + ":\n" + text);
    // Each plan over the files of the one before it.
    write_plan(folder, read_plan_toml(text), kYear);
    const Plan shown = read_plan(folder);
    zortest::expect_same_plan(plan, shown);
    EXPECT_EQ(write_plan_toml(shown), text);
    // Stops at the first bad plan. Later plans are written over its files, and their failures
    // would bury the first one.
    if (::testing::Test::HasFailure()) break;
  }
}

// The spans of a record that the plan sets.
std::vector<FieldSpan> master_spans() {
  namespace m = master_layout;
  // Closing text, colours and print choices: the master file's bytes outside these spans must come
  // through a write unchanged. A field that the plan starts to set has to be added here, or the
  // test on kept bytes will report it.
  return {m::kBorderColour, m::kBackgroundColour, m::kForegroundColour, m::kStatusColour, m::kFallSpring,
          m::kPrintAnalysis, m::kPrintBackground, m::kClosingString, m::kCopies, m::kPageNumbering,
          m::kFinalFormFeed};
}
std::vector<FieldSpan> funding_spans() {
  namespace f = funding_layout;
  std::vector<FieldSpan> spans = {f::kYearOfSchoolAtStart, f::kSchoolStartYear, f::kStudentStartingBalance,
                                  f::kStudentGrowthRate, f::kTrustAssets, f::kTrustYield, f::kDepositsToStudent,
                                  f::kRolloverChoice, f::kParentalGrowthRate, f::kFirstWithdrawalAccount,
                                  f::kInflationRate};
  // Cost groups repeat the same four fields, so each field's place within a group is turned into
  // its place in the record by the group's number. Groups and deposit years are counted from 1.
  for (int k = 1; k <= kCostGroups; ++k) {
    for (FieldSpan within : {f::kGroupPresentCost, f::kGroupGiftsGrants, f::kGroupStudentEarnings, f::kGroupYears}) {
      spans.push_back(f::cost_group_field(k, within));
    }
  }
  for (int j = 1; j <= kDepositYears; ++j) spans.push_back(f::annual_deposit_field(j));
  return spans;
}

// Compares old and new bytes of a file outside the spans that the plan sets
// in its first `records` records.
void expect_kept(const std::string& old_bytes, const std::string& new_bytes, int record_length, int records,
                 const std::vector<FieldSpan>& spans, const std::string& file) {
  // One flag for each byte of the new file, true where the plan may write. The new file must hold
  // at least `records` whole records, since the flags are set without a range check.
  std::vector<bool> set(new_bytes.size(), false);
  for (int n = 0; n < records; ++n) {
    for (FieldSpan span : spans) {
      // Spans count bytes from 1 and records are counted from 0 here. With records of 512 bytes,
      // byte 1 of the second record has index 1 * 512 + 1 - 1 = 512.
      for (int b = span.first; b <= span.last(); ++b) set[static_cast<std::size_t>(n * record_length + b - 1)] = true;
    }
  }
  // All differences are counted, but just the first three are reported with their position, so a
  // shifted file does not flood the output. Bytes past the end of the shorter file are not
  // compared; callers check the sizes.
  int changed = 0;
  for (std::size_t i = 0; i < std::min(old_bytes.size(), new_bytes.size()); ++i) {
    if (!set[i] && old_bytes[i] != new_bytes[i] && ++changed <= 3) ADD_FAILURE() << file << " byte " << i + 1;
  }
  EXPECT_EQ(changed, 0) << file;
}

// The old files are filled with random bytes, so a byte that the write resets, moves or copies
// from the wrong record is very unlikely to match by chance.
TEST(ZorplanWrite, KeepsEveryByteOfTheOldFilesThatThePlanDoesNotSet) {
  FittingPlan plans(4242);
  // A second generator, apart from the one that draws the plans, so that changing the sizes or the
  // noise leaves the plans as they are.
  std::mt19937 random(99);
  auto noise = [&](std::size_t n) {
    std::string bytes(n, '\0');
    for (char& b : bytes) b = static_cast<char>(std::uniform_int_distribution<int>(0, 255)(random));
    return bytes;
  };
  const zortest::TempDir temp;
  const std::filesystem::path folder = temp.path();
  for (int i = 0; i < 60; ++i) {
    const Plan plan = plans.next();
    const int children = static_cast<int>(plan.children.size());
    // The old files hold records for zero to two children more than the plan has, never fewer.
    // This is what lets the size checks below expect a funding file that does not grow.
    const int old_children = children + static_cast<int>(random() % 3);
    // The sizes are whole records: one or two for the master file, one for each old child in the
    // children file, and possibly one more in the funding file. With 3 children in the plan and 5
    // in the old files, the children file shrinks from 640 to 384 bytes while the funding file
    // stays at 2560 or 3072.
    const Folder old{noise(512 * (1 + random() % 2)), noise(128 * static_cast<std::size_t>(old_children)),
                     noise(512 * static_cast<std::size_t>(old_children + static_cast<int>(random() % 2)))};
    zortest::put_file(folder / kMasterFileName, old.master);
    zortest::put_file(folder / kChildrenFileName, old.children);
    zortest::put_file(folder / kFundingFileName, old.funding);
    SCOPED_TRACE("plan " + std::to_string(i));

    write_plan(folder, plan, kYear);
    const Folder now = folder_bytes(folder);
    EXPECT_EQ(now.master.size(), old.master.size());
    EXPECT_EQ(now.children.size(), 128u * static_cast<std::size_t>(children));  // exactly the plan's children
    EXPECT_EQ(now.funding.size(), old.funding.size());                           // later records kept
    // Just the first master record belongs to the plan. If there is a second, all of its bytes
    // count as kept, and the same holds for funding records after the last child.
    expect_kept(old.master, now.master, kMasterRecordLength, 1, master_spans(), "zor.mst");
    expect_kept(old.children, now.children, kChildRecordLength, children, {children_layout::kName}, "children.zor");
    expect_kept(old.funding, now.funding, kFundingRecordLength, children, funding_spans(), "funding.zor");
    // Keeping the old bytes must not disturb the plan's own values, so they are read back too.
    zortest::expect_same_plan(plan, read_plan(folder));
    if (::testing::Test::HasFailure()) break;
  }
  // After sixty writes to one folder there must be no new, kept or journal file left.
  EXPECT_TRUE(leftovers(folder).empty());
}

// A folder holding the sample plan's files, written over random bytes, and
// the sample plan's text.
std::string prepare_sample(const std::filesystem::path& folder) {
  // The sample is dated 2026 while the write below uses a day in 2025, so school years are counted
  // from 2025 in the tests that use this folder.
  const std::string text = write_plan_document(sample_document(zor::CalendarDate{2026, 3, 5}));
  // The master file is there before the write, 1024 bytes or two records long; the children and
  // funding files are made by the write. Its bytes that the plan does not set therefore stay 0x7F,
  // which matters when two folders are compared.
  zortest::put_file(folder / kMasterFileName, std::string(1024, '\x7F'));
  zortest::put_file(folder / "plan.toml", text);
  const auto run = zorplan({"write", folder / "plan.toml", "-C", folder, "--date", "2025-09-01"});
  // An `ASSERT` cannot be used in a function that returns a value, so a failure here is recorded
  // and the caller goes on.
  EXPECT_EQ(run.exit_status, 0) << run.err;
  return text;
}

// Changes the first occurrence. A text that is not found is a failure in itself; otherwise a case
// would go on with the unchanged sample and fail for a reason that is hard to see.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const auto at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// Counts the newlines before `part` and adds 1, so a part in the first line gives 1. `part` has to
// occur in the text, as the position is used unchecked.
int line_of(const std::string& text, const std::string& part) {
  const auto at = text.find(part);
  return 1 + static_cast<int>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(at), '\n'));
}

TEST(ZorplanWrite, ARefusedPlanNamesChildFieldAndLimitAndTouchesNoFile) {
  const zortest::TempDir temp;
  const std::filesystem::path folder = temp.path();
  const std::string sample = prepare_sample(folder);
  // The snapshot that each refused plan is held against. The files exist by now, so the test shows
  // that old contents survive, not just that nothing new is made.
  const Folder before = folder_bytes(folder);
  std::string eight_children = sample;
  // The sample has two children, so numbers 3 to 8 bring it to eight, one more than the files
  // hold. The message names the eighth.
  for (int c = 3; c <= 8; ++c) eight_children += "\n[[children]]\nname = \"C" + std::to_string(c) + "\"\n";
  std::string deposits = "annual_deposits = [";
  // These 52 values go in front of the ones the sample already has, because the opening of its
  // list is what gets replaced. The 52nd entry is the first one too many.
  for (int j = 0; j < 52; ++j) deposits += "1,";
  const struct {
    std::string plan;
    std::string message;
  } cases[] = {
      {replaced(sample, "\"Nell\"", "\"Nell Wilhelmina Augusta Theodora\""),
       "child 1 (Nell Wilhelmina Augusta Theodora): name has 32 bytes, at most 31"},
      {eight_children, "children[8]: at most 7 children, as many as the record files hold"},
      {replaced(sample, "present_cost = 24000", "present_cost = 123457"),
       "child 2 (Oskar): cost group 1 present cost 123457 does not fit in 5 characters"},
      {replaced(sample, "annual_deposits = [", deposits),
       "children[1].annual_deposits[52]: at most 51 deposits, one for each plan year of the record files"},
      {replaced(sample, "birth_date = 2013-05-14", "school_start_year = 203100"),
       "child 2 (Oskar): school start year \"203100\" is longer than 5 bytes"},
      {replaced(sample, "copies = 1", "copies = 10"), "settings: copies 10 does not fit in 1 character"},
      {replaced(sample, "years = 4", "years = 45"), "Child 2 (OSKAR): the plan needs plan years up to 53"},
      {replaced(sample, "birth_date = 2013-05-14", "school_start_year = 2080"),
       "the tables end at plan year 51"},
      {replaced(sample, "inflation_rate = 5.5", "inflation_rate = -100"), "-100 % or less"},
      {replaced(sample, "copies = 1", "copies = \"one\""),
       "bad.toml: line " + std::to_string(line_of(sample, "copies = 1")) +
           ", column 10: error: settings.copies: expected a number such as 4 or 10,000, found \"one\""},
  };
  // The rows fail at different stages, some while the text is read, others at a field's width or
  // in the report's rules. Whatever the stage, the refusal has to come before the first byte is
  // written.
  for (const auto& c : cases) {
    zortest::put_file(folder / "bad.toml", c.plan);
    const auto run = zorplan({"write", folder / "bad.toml", "-C", folder, "--date", "2025-09-01"});
    EXPECT_EQ(run.exit_status, 1) << c.message << "\n" << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    // Compared after each row, so the row that touched a file is the one that fails.
    EXPECT_EQ(folder_bytes(folder), before) << c.message;
  }
  EXPECT_TRUE(leftovers(folder).empty());
}

// A write must neither follow, reuse nor remove things it did not make, even where their names
// look like its own.
TEST(ZorplanWrite, FilesAndLinksPlantedAtTheOldFixedNamesAreLeftAlone) {
  const zortest::TempDir temp, elsewhere;
  const std::filesystem::path folder = temp.path();
  const std::string sample = prepare_sample(folder);
  ::chmod((folder / kChildrenFileName).c_str(), 0640);
  // The link's target lies in another folder. If the write opened the link's name for its output,
  // this text would be overwritten.
  const std::string victim = elsewhere.file("victim");
  zortest::put_file(victim, "not a plan file");
  // The names a write used to make its new files under: a link to a file
  // elsewhere, a folder, a half-written file.
  std::filesystem::create_symlink(victim, folder / "zor.mst.zorplan-new");
  std::filesystem::create_directory(folder / "funding.zor.zorplan-new");
  zortest::put_file(folder / "children.zor.zorplan-new", "half a file");
  // The plan has to differ from the one on disk, so that the new name proves that the write took
  // place.
  zortest::put_file(folder / "changed.toml", replaced(sample, "\"Oskar\"", "\"Ida\""));

  const auto run = zorplan({"write", folder / "changed.toml", "-C", folder, "--date", "2025-09-01"});
  ASSERT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(zortest::file_bytes(victim), "not a plan file");
  // The master file must be a file of its own; putting the planted link in its place would leave a
  // link to the other folder here.
  EXPECT_FALSE(std::filesystem::is_symlink(folder / kMasterFileName));
  EXPECT_EQ(read_plan(folder).children[1].name, "Ida");
  EXPECT_EQ(zortest::file_bytes(folder / "children.zor.zorplan-new"), "half a file");
  EXPECT_TRUE(std::filesystem::is_symlink(folder / "zor.mst.zorplan-new"));
  struct stat status {};
  ::stat((folder / kChildrenFileName).c_str(), &status);
  // The mask keeps the permission bits and drops the file type. 0640 was set before the write, so
  // a replacement file with default permissions would be noticed.
  EXPECT_EQ(status.st_mode & 0777, 0640u);  // the file keeps its permissions
}

// The text that `show` prints must be a plan that `write` accepts as it stands, without editing.
TEST(Zorplan, ShowThenWriteGivesFilesThatDecodeTheSame) {
  const zortest::TempDir temp_1, temp_2;
  const std::filesystem::path first = temp_1.path(), second = temp_2.path();
  prepare_sample(first);
  const auto shown = zorplan({"show", "-C", first});
  ASSERT_EQ(shown.exit_status, 0) << shown.err;
  zortest::put_file(second / "shown.toml", shown.out);
  const auto run = zorplan({"write", second / "shown.toml", "-C", second, "--date", "2025-09-01"});
  ASSERT_EQ(run.exit_status, 0) << run.err;
  const Folder a = folder_bytes(first);
  const Folder b = folder_bytes(second);
  // The decoded plans are compared, not the bytes: the first folder's master file keeps 0x7F in
  // the bytes that no plan sets, while the second folder's files are made new.
  zortest::expect_same_plan(decode_plan({a.master, a.children, a.funding}), decode_plan({b.master, b.children, b.funding}));
  // The names as the file holds them, not as the report prints them.
  EXPECT_NE(shown.out.find("name = \"Nell\""), std::string::npos);
  EXPECT_NE(shown.out.find("inflation_rate = 5.5\n"), std::string::npos) << "not in its shortest form";
}

TEST(Zorplan, ShowGivesTheStoredNamesSoThatWriteKeepsTheirBytes) {
  const zortest::TempDir temp_1, temp_2;
  const std::filesystem::path first = temp_1.path(), second = temp_2.path();
  Plan plan = sample_plan(zor::CalendarDate{2026, 3, 5});
  // Bytes above 122 (code page 437 letters), small letters, a blank inside
  // and in front, a brace: all changed by the report's own rule.
  const std::vector<std::string> names = {"Jos\x82", "Zo\x89", "\x8E" "dith", "Mary Ann", "  Lu", "{brace}"};
  // The further children are copies of the first with another name, so the names are what the test
  // is about.
  plan.children.resize(names.size(), plan.children[0]);
  for (std::size_t c = 0; c < names.size(); ++c) plan.children[c].name = names[c];
  // The report's form of a name cannot be turned back into the stored one: capitals, cut words and
  // changed letters lose information. `show` therefore has to print the stored bytes.
  zortest::put_file(first / "plan.toml", write_plan_toml(plan));
  auto run = zorplan({"write", first / "plan.toml", "-C", first, "--date", "2025-09-01"});
  ASSERT_EQ(run.exit_status, 0) << run.err;
  const auto shown = zorplan({"show", "-C", first});
  ASSERT_EQ(shown.exit_status, 0) << shown.err;
  // In the plan's text a byte above 127 is its code page 437 character (UTF-8).
  for (const char* text : {"name = \"Jos\u00e9\"", "name = \"Zo\u00eb\"", "name = \"\u00c4dith\"", "name = \"Mary Ann\"",
                           "name = \"  Lu\"", "name = \"{brace}\""}) {
    EXPECT_NE(shown.out.find(text), std::string::npos) << text;
  }
  zortest::put_file(second / "shown.toml", shown.out);
  run = zorplan({"write", second / "shown.toml", "-C", second, "--date", "2025-09-01"});
  ASSERT_EQ(run.exit_status, 0) << run.err;
  // Both folders started without a children file, so the bytes can be compared directly, padding
  // included.
  EXPECT_EQ(zortest::file_bytes(second / kChildrenFileName), zortest::file_bytes(first / kChildrenFileName));
  // What the report prints stays as it was.
  const Folder files = folder_bytes(second);
  // `decode_plan` gives the names as the report prints them. Its results fit letters moved down by
  // 32: byte 0x82 is 130 and becomes 98, the letter b, and the brace 123 becomes 91, a square
  // bracket. A name ends at its first blank, so `Mary Ann` leaves MARY and a leading blank leaves
  // nothing.
  const Plan printed = decode_plan({files.master, files.children, files.funding});
  EXPECT_EQ(printed.children[0].name, "JOSb");
  EXPECT_EQ(printed.children[3].name, "MARY");
  EXPECT_EQ(printed.children[4].name, "");
  EXPECT_EQ(printed.children[5].name, "[BRACE]");
}

TEST(ZorplanWrite, ThePlanIsCheckedByTheReportProgramsOwnRules) {
  // Each case is written by zorplan and, directly by the encoder, run by
  // zorrep: zorplan refuses exactly what the report program stops on.
  struct Case {
    // Shown by `SCOPED_TRACE`, so that a failure names its row.
    const char* what;
    std::function<void(Plan&)> change;
    std::string refusal;  // empty: accepted
  };
  const Case cases[] = {
      {"border 99", [](Plan& p) { p.settings.border_colour = 99; }, "border_colour: 99 is outside 0 to 15"},
      {"border -1", [](Plan& p) { p.settings.border_colour = -1; }, "border_colour: -1 is outside 0 to 15"},
      {"background 16", [](Plan& p) { p.settings.background_colour = 16; }, "background_colour: 16 is outside 0 to 15"},
      {"foreground 32", [](Plan& p) { p.settings.foreground_colour = 32; }, "foreground_colour: 32 is outside 0 to 31"},
      {"status 32", [](Plan& p) { p.settings.status_colour = 32; }, "status_colour: 32 is outside 0 to 31"},
      {"the highest colours", [](Plan& p) { p.settings = {15, 15, 31, 31}; }, ""},
      {"status 32 without analysis or documents",
       [](Plan& p) {
         // With neither the analysis nor the documents to print, the colour is not checked and the
         // same 32 is accepted. The row after this one turns the documents back on, and the value
         // is refused again.
         p.settings.status_colour = 32;
         p.settings.print_analysis = 0;
       },
       ""},
      {"status 32 with the documents",
       [](Plan& p) {
         p.settings.status_colour = 32;
         p.settings.print_analysis = 0;
         p.settings.print_background = 1;
       },
       "status_colour: 32 is outside 0 to 31"},
      {"too many school years", [](Plan& p) { p.children[1].cost_groups[0].years = 60; }, "the plan needs plan years"},
      {"too many school years without analysis",
       [](Plan& p) {
         // 60 school years cannot fit the 51 plan years, but without the analysis the report does
         // not stop on them, so zorplan must not either.
         p.children[1].cost_groups[0].years = 60;
         p.settings.print_analysis = 0;
       },
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Two folders for each row keep the program's files and the encoder's apart, and no files from
    // an earlier row can hide a refusal.
    const zortest::TempDir by_zorplan, by_encoder;
    Plan plan = sample_plan(zor::CalendarDate{2026, 3, 5});
    c.change(plan);
    zortest::put_file(by_zorplan.file("plan.toml"), write_plan_toml(plan));
    const auto written = zorplan({"write", by_zorplan.file("plan.toml"), "-C", by_zorplan.path(), "--date", "2025-09-01"});
    // The encoder is called directly and writes the values without zorplan's checks. In this way
    // the report program gets to see the plans that zorplan refuses.
    const PlanFiles files = encode_plan(plan);
    zortest::put_file(by_encoder.file(kMasterFileName), files.master);
    zortest::put_file(by_encoder.file(kChildrenFileName), files.children);
    zortest::put_file(by_encoder.file(kFundingFileName), files.funding);
    zortest::ProcessOptions no_keyboard;
    // With an empty standard input the report cannot sit waiting for a key when it stops on an
    // error.
    no_keyboard.stdin_null = true;
    const auto report = zortest::run_process({zortest::zorrep_binary(), "-C", by_encoder.path(), "--no-main-program",
                                              "--printer", "/dev/null", "--date", "2025-09-01"},
                                             no_keyboard);
    // The two programs have to give the same verdict: both succeed, or zorplan ends with 1 and the
    // report with 255. A refused plan must also leave no master file in its new folder.
    if (c.refusal.empty()) {
      EXPECT_EQ(written.exit_status, 0) << written.err;
      EXPECT_EQ(report.exit_status, 0) << report.err;
    } else {
      EXPECT_EQ(written.exit_status, 1);
      EXPECT_NE(written.err.find(c.refusal), std::string::npos) << written.err;
      EXPECT_FALSE(std::filesystem::exists(by_zorplan.file(kMasterFileName)));
      EXPECT_EQ(report.exit_status, 255) << report.err;
    }
  }
}

// A stored number that is too large must be reported with its file, child and field, by both
// commands that read the files. The names in the messages are as stored, `Oskar` and not OSKAR.
TEST(Zorplan, ShowAndExportNameAFieldThatCannotBeStored) {
  const struct {
    int child;
    FieldSpan field;
    std::string message;
  } cases[] = {
      {2, funding_layout::kTrustAssets, "funding.zor: child 2 (Oskar): trust assets: Overflow"},
      {1, funding_layout::annual_deposit_field(3), "funding.zor: child 1 (Nell): annual deposit of plan year 3: Overflow"},
      {2, funding_layout::kInflationRate, "funding.zor: child 2 (Oskar): inflation rate: Overflow"},
  };
  for (const auto& c : cases) {
    // A new folder for each row, so that the damage of one row does not show up in the next.
    const zortest::TempDir temp;
    const std::filesystem::path folder = temp.path();
    prepare_sample(folder);
    std::string funding = zortest::file_bytes(folder / kFundingFileName);
    // Child numbers and byte positions count from 1. For child 2 and a field that starts at byte
    // f, the index is 1 * the record length + f - 1.
    const std::size_t at = static_cast<std::size_t>((c.child - 1) * kFundingRecordLength + c.field.first - 1);
    // Four bytes replace four, so the record keeps its length and the fields after this one stay
    // in place.
    funding.replace(at, 4, "9E99");
    zortest::put_file(folder / kFundingFileName, funding);
    for (const std::vector<std::string>& command : std::vector<std::vector<std::string>>{
             {"show", "-C", folder}, {"export", "-C", folder, "--format", "csv", "--date", "2025-09-01"}}) {
      const auto run = zorplan(command);
      EXPECT_EQ(run.exit_status, 1) << command[0];
      EXPECT_NE(run.err.find(c.message), std::string::npos) << command[0] << ": " << run.err;
    }
  }
}

// Without a path the sample goes to standard output. With one, the file must hold the same text,
// which the last check compares with the first run's output.
TEST(Zorplan, NewKeepsAnExistingPlanUnlessForced) {
  const zortest::TempDir temp;
  const std::filesystem::path folder = temp.path();
  const auto to_output = zorplan({"new", "--date", "2026-03-05"});
  ASSERT_EQ(to_output.exit_status, 0);
  EXPECT_EQ(to_output.out, write_plan_document(sample_document(zor::CalendarDate{2026, 3, 5})));

  // A file that is not a sample stands for a user's own work. It must be unchanged after the
  // refusal, and `--force` is the one way here to replace it.
  zortest::put_file(folder / "plan.toml", "# my own plan\n");
  auto run = zorplan({"new", folder / "plan.toml"});
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_NE(run.err.find("exists; it is kept"), std::string::npos) << run.err;
  EXPECT_EQ(zortest::file_bytes(folder / "plan.toml"), "# my own plan\n");
  run = zorplan({"new", "--date", "2026-03-05", "--force", folder / "plan.toml"});
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(zortest::file_bytes(folder / "plan.toml"), to_output.out);
}

// Status 2 covers the rows that fail on the command line, and status 1 those that fail on a file
// or folder. The date rows show that each part needs plain digits in full width: a leading blank
// or a plus sign is refused even though the text is ten characters long. 2025 is not a leap year,
// so its 29 February is refused too.
TEST(Zorplan, BadCommandLinesAreRefused) {
  const struct {
    std::vector<std::string> arguments;
    std::string message;
    int status;
  } cases[] = {
      {{}, "which command?", 2},
      {{"frob"}, "unknown command \"frob\"", 2},
      {{"write"}, "write needs a PLAN", 2},
      {{"show", "--format", "csv"}, "unknown option --format for show", 2},
      {{"export", "-C", "/nonexistent-folder", "--format", "json"},
       "/nonexistent-folder: cannot open the folder: No such file or directory", 1},
      {{"write", "/dev/null", "-C", "."}, "/dev/null: cannot read: not a regular file or a pipe", 1},
      {{"export", "--format", "xml"}, "--format needs csv or json, not \"xml\"", 2},
      {{"export", "-C", "."}, "export needs --format csv or --format json", 2},
      {{"export", "--format", "csv", "--date", "2025-02-29"}, "--date needs an existing date YYYY-MM-DD", 2},
      {{"export", "--format", "csv", "--date", "25-2-1"}, "--date needs an existing date YYYY-MM-DD", 2},
      {{"export", "--format", "csv", "--date", " 202-01-01"}, "--date needs an existing date YYYY-MM-DD", 2},
      {{"write", "plan.toml", "--date", "+026-03-05"}, "--date needs an existing date YYYY-MM-DD", 2},
      {{"write", "plan.toml", "--date", "2026-+3-05"}, "--date needs an existing date YYYY-MM-DD", 2},
      {{"presets", "extra"}, "too many arguments for presets", 2},
      {{"compare"}, "compare needs one PLAN", 2},
      {{"compare", "a.toml", "b.toml"}, "too many arguments for compare", 2},
      {{"report", "a.toml", "-o", "a.pdf", "--paper", "a5"}, "--paper needs letter or a4, not \"a5\"", 2},
      {{"new", "--preset"}, "--preset needs a value", 2},
      // Given twice, the last value counts.
      {{"check", "a.toml", "--date", "2026-01-01", "--date", "2026-13-01"}, "--date needs an existing date", 2},
  };
  zortest::ProcessOptions no_input;
  // A row that got as far as reading standard input would find it empty and end, where a terminal
  // would leave the test waiting.
  no_input.stdin_null = true;
  for (const auto& c : cases) {
    const auto run = zorplan(c.arguments, no_input);
    EXPECT_EQ(run.exit_status, c.status) << c.message;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  }
}

// Each command's help lists its own options with their values, on
// standard output.
TEST(Zorplan, EachCommandHasItsOwnHelp) {
  // The texts include the options' values, not just their names, so a changed list of choices must
  // be changed in the help as well. Each row is a sample of a command's options, not the full
  // list.
  const struct {
    std::string command;
    std::vector<std::string> shown;
  } cases[] = {
      {"check", {"--date YYYY-MM-DD", "--strict", "PLAN"}},
      {"risk", {"--mode lognormal|historical", "--no-deposits", "--target T"}},
      {"report", {"-o OUT", "--paper letter|a4", "--jobs N"}},
  };
  for (const auto& c : cases) {
    const auto run = zorplan({c.command, "--help"});
    EXPECT_EQ(run.exit_status, 0) << run.err;
    // Help that was asked for is not an error: it ends with 0 and leaves standard error empty.
    EXPECT_EQ(run.err, "");
    for (const std::string& text : c.shown) EXPECT_NE(run.out.find(text), std::string::npos) << c.command << ": " << text;
  }
  const auto top = zorplan({"--help"});
  EXPECT_EQ(top.exit_status, 0);
  // The whole line is compared, with its indent and newline, so this also fixes how the general
  // help lays out a command.
  EXPECT_NE(top.out.find("       zorplan export [-C DIR] [--date YYYY-MM-DD] --format csv|json [-o FILE]\n"),
            std::string::npos)
      << top.out;
}

}  // namespace
}  // namespace zor::tools
