// zorplan report: client reports of many families at once, read back with
// poppler, the exact pages against the built zorrep on the same files.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "planning/number_forms.h"
#include "support/process.h"
#include "support/test_paths.h"
#include "support/tool_runs.h"
#include "tools/pdf_text.h"

namespace zor::tools {
namespace {

using Json = nlohmann::json;
namespace fs = std::filesystem;

// Given as --date to zorplan and zorrep wherever their output is compared, so that no result hangs
// on the clock. The pdfinfo check further down spells out the same day, so the two change
// together.
constexpr const char* kDate = "2026-03-05";

zortest::ProcessResult zorplan(const std::vector<std::string>& arguments) {
  return zortest::run_tool("zorplan", arguments);
}

// Made-up families: a family name, one to three children, their schools,
// savings and deposits, and a scenario or two.
class Families {
 public:
  // A fixed seed makes the same families on each run, and a failure can be repeated.
  explicit Families(unsigned seed) : random_(seed) {}

  // family_name is looked for on the cover, file_stem names both the plan file and the PDF
  // expected from it, and toml is the plan's text.
  struct Family {
    std::string family_name;
    std::string file_stem;
    std::string toml;
  };

  // The remainder of n decides the optional parts and pick() the rest, so a run of consecutive n
  // covers the combinations whatever the seed. For n = 30 the plan has a planner, "Start in 2029"
  // and "Private college", but no fall_spring, as 30 % 4 is 2.
  Family next(int n) {
    static const char* const kFirst[] = {"Ab", "Bel", "Cor", "Dun", "Elm", "Fen", "Gar", "Hol", "Ivo", "Jan"};
    static const char* const kSecond[] = {"ridge", "wick", "stone", "ford", "marsh", "ley", "brook", "dale"};
    static const char* const kNames[] = {"Ada", "Bram", "Cleo", "Dov", "Esme", "Finn", "Gil", "Hana", "Ilse", "Jory"};
    Family f;
    const std::string surname = std::string(kFirst[pick(0, 9)]) + kSecond[pick(0, 7)];
    f.family_name = "The " + surname + " family";
    // There are only 80 surnames, so two families may share one; the number n keeps their file
    // names apart.
    f.file_stem = "family-" + std::to_string(n) + "-" + surname;
    std::string t = "[client]\nfamily_name = \"" + f.family_name + "\"\n";
    if (n % 3 == 0) t += "planner = \"Dana Quill\"\n";
    // Inflation stays at 7 or below, under the 8 or 9 of the first scenario, so that scenario
    // raises it in every plan.
    t += "\n[family]\ninflation_rate = " + std::to_string(pick(3, 7)) + "\nstudent_growth_rate = " +
         std::to_string(pick(2, 7)) + "\nparental_growth_rate = " + std::to_string(pick(2, 7)) + "\n";
    // This must come before the first [[children]] header, since a TOML key belongs to the last
    // table opened, here [family].
    if (n % 4 == 0) t += "fall_spring = \"N\"\n";
    const int children = pick(1, 3);
    for (int c = 0; c < children; ++c) {
      t += "\n[[children]]\nname = \"" + std::string(kNames[pick(0, 9)]) + "\"\nage = " + std::to_string(pick(1, 17)) +
           "\nstudent_starting_balance = " + std::to_string(pick(0, 20) * 500) + "\n";
      // The first child never gets this key, and as the test on c comes first, no number is drawn
      // for it either.
      if (c > 0 && pick(0, 1) == 1) t += "rollover_choice = \"B\"\n";
      t += "annual_deposits = [";
      // The number of years is drawn once, before the loop. Zero years gives an empty array, and
      // the comma left after the last deposit is allowed in a TOML array.
      for (int y = 0, years = pick(0, 8); y < years; ++y) t += std::to_string(pick(0, 12) * 500) + ", ";
      t += "]\n\n[[children.cost_groups]]\npresent_cost = " + std::to_string(pick(8, 60) * 1000) +
           "\nyears = " + std::to_string(pick(2, 5)) + "\n";
    }
    t += "\n[[scenarios]]\nname = \"Costs up 2 points\"\ninflation_rate = " + std::to_string(pick(8, 9)) + "\n";
    if (n % 2 == 0) t += "\n[[scenarios]]\nname = \"Start in 2029\"\nsaving_from = 2029\n";
    if (n % 5 == 0) {
      // [[scenarios.children]] attaches to the scenario opened just before it. It names child 1
      // because each family has at least one child.
      t += "\n[[scenarios]]\nname = \"Private college\"\n\n[[scenarios.children]]\nchild = 1\npreset = "
           "\"private-nonprofit-four-year\"\n";
    }
    f.toml = t;
    return f;
  }

 private:
  // Both ends are included. Each call moves the one generator on, so a draw added anywhere in
  // next() changes what follows it, later families included.
  int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
  std::mt19937 random_;
};

// The funded share as the report prints it: one decimal, never rounded up.
std::string share_text(double share) {
  // Rounding down comes before printing, as "%.1f" alone would round to nearest: 99.96 gives 999
  // tenths and prints as "99.9 %", not "100 %". A whole share loses its ".0", so 100 prints as
  // "100 %".
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.1f", std::floor(share * 10) / 10);
  std::string text = buffer;
  if (text.ends_with(".0")) text.resize(text.size() - 2);
  return text + " %";
}

// Joins a row again with single blanks, so that a phrase can be found even where the split put its
// words in two cells.
std::string cells_text(const std::vector<std::string>& cells) {
  std::string text;
  for (const std::string& cell : cells) text += cell + " ";
  return text;
}

// Pages count from 1 and both ends are included; the "-" sends the text to standard output. A
// failed run is recorded, but the caller still gets whatever was printed.
std::string pdf_text(const fs::path& pdf, int first, int last) {
  const auto run = zortest::run_process(
      {"/usr/bin/pdftotext", "-f", std::to_string(first), "-l", std::to_string(last), pdf.string(), "-"});
  EXPECT_EQ(run.exit_status, 0) << run.err;
  return run.out;
}

// zorrep's printer bytes on the files `zorplan write` makes of the plan.
std::string zorrep_bytes(const std::string& plan, const fs::path& folder) {
  // zorrep reads what `zorplan write` leaves in this folder, so the write must come first, and
  // each plan needs a folder of its own.
  fs::create_directories(folder);
  const auto written = zorplan({"write", plan, "-C", folder.string(), "--date", kDate});
  EXPECT_EQ(written.exit_status, 0) << written.err;
  const std::string printer = (folder / "report.prn").string();
  const auto run = zortest::run_process({zortest::zorrep_binary(), "-C", folder.string(), "--no-main-program",
                                         "--date", kDate, "--printer", printer});
  EXPECT_EQ(run.exit_status, 0) << run.err;
  return zortest::file_bytes(printer);
}

// gtest builds a new fixture object for each test, so each has its own temp_ and may use names
// such as "out" again.
class Report : public ::testing::Test {
 protected:
  fs::path dir() const { return temp_.path(); }
  zortest::TempDir temp_;
};

// One run makes all the PDFs, and each is then checked in two parts: its last pages against
// zorrep's output, and the pages before them against the JSON of `zorplan summary`.
TEST_F(Report, ThirtyFamiliesGetAPdfEachWithTheirNameTheirFiguresAndTheExactPages) {
  Families families(20260305);
  std::vector<Families::Family> made;
  std::vector<std::string> arguments = {"report"};
  fs::create_directories(dir() / "plans");
  for (int n = 1; n <= 30; ++n) {
    made.push_back(families.next(n));
    const std::string plan = (dir() / "plans" / (made.back().file_stem + ".toml")).string();
    zortest::put_file(plan, made.back().toml);
    arguments.push_back(plan);
  }
  for (const char* a : {"-o", "OUT", "--date", kDate}) arguments.emplace_back(a);
  // The last four arguments are -o, OUT, --date and the date, so size() - 3 is the place of OUT,
  // which now gets the real folder. With 30 plans that is index 32 of 35. An argument added after
  // these would shift it.
  arguments[arguments.size() - 3] = (dir() / "out").string();
  const auto run = zorplan(arguments);
  ASSERT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(run.err.find('\r'), std::string::npos) << "no progress line off a terminal";

  std::size_t pdfs = 0;
  // The loop below looks only for the PDFs it expects; this count shows that there are no others.
  for (const auto& entry : fs::directory_iterator(dir() / "out")) pdfs += entry.path().extension() == ".pdf";
  EXPECT_EQ(pdfs, 30u);

  for (const Families::Family& family : made) {
    SCOPED_TRACE(family.file_stem);
    const std::string plan = (dir() / "plans" / (family.file_stem + ".toml")).string();
    const fs::path pdf = dir() / "out" / (family.file_stem + ".pdf");
    ASSERT_TRUE(fs::exists(pdf));

    // The exact pages are the last ones, page for page zorrep's.
    const std::vector<std::string> expected = stream_page_texts(zorrep_bytes(plan, dir() / "files" / family.file_stem));
    const std::vector<std::string> pages = pdf_page_texts(pdf);
    const int count = pdf_page_count(pdf);
    ASSERT_EQ(static_cast<std::size_t>(count), pages.size());
    // The sizes are unsigned, so without this stop the subtraction below could wrap round to a
    // huge number.
    ASSERT_GT(pages.size(), expected.size());
    // The number of pages before the exact ones. With 7 pages and 3 from zorrep it is 4: pages 1
    // to 4 are typeset, and exact page 1 is at index 4.
    const std::size_t typeset = pages.size() - expected.size();
    EXPECT_GE(typeset, 3u) << "cover, summary, scenarios";
    for (std::size_t p = 0; p < expected.size(); ++p) {
      EXPECT_EQ(pages[typeset + p], expected[p]) << "exact page " << p + 1;
    }

    // The family's name on the cover; the summary's figures on its pages.
    const std::string cover = pdf_text(pdf, 1, 1);
    EXPECT_NE(cover.find(family.family_name), std::string::npos) << cover;
    EXPECT_NE(cover.find("projections, not guarantees"), std::string::npos);
    const auto summary_run = zorplan({"summary", plan, "--date", kDate, "--format", "json"});
    ASSERT_EQ(summary_run.exit_status, 0) << summary_run.err;
    const Json summary = Json::parse(summary_run.out);
    // Starts after the cover and stops before the exact pages, so a figure that stands only on
    // zorrep's pages does not count as found.
    const std::string typeset_text = pdf_text(pdf, 2, static_cast<int>(typeset));
    // pdftotext takes the narrow gap before a right-aligned "%" as none.
    std::string unspaced = typeset_text;
    // Only blanks go and line ends stay, so the share can be looked for below as a whole line.
    // Without the "\n" on both sides, "5%" would also be found in "45%".
    std::erase(unspaced, ' ');
    for (const Json& child : summary["children"]) {
      const Json& f = child["figures"];
      for (const std::string& figure :
           {child["name"].get<std::string>(), planning::whole_units(f["cost_today"].get<double>()),
            planning::whole_units(f["cost_when_paid"].get<double>())}) {
        EXPECT_NE(typeset_text.find(figure), std::string::npos) << figure << "\n" << typeset_text;
      }
      std::string share = share_text(f["funded_share_percent"].get<double>());
      std::erase(share, ' ');
      EXPECT_NE(unspaced.find("\n" + share + "\n"), std::string::npos) << share << "\n" << typeset_text;
      if (f["outcome"] == "shortfall") {
        EXPECT_NE(typeset_text.find(planning::whole_units(f["balance"].get<double>())), std::string::npos);
        // The yearly deposit can be null even in a shortfall, and get<double>() throws on null.
        if (!f["level_deposit"]["yearly"].is_null()) {
          EXPECT_NE(typeset_text.find(planning::whole_units(f["level_deposit"]["yearly"].get<double>())),
                    std::string::npos);
        }
      }
    }
    EXPECT_NE(typeset_text.find("Costs up 2 points"), std::string::npos) << "the scenario table";
  }
}

TEST_F(Report, TwoRunsGiveTheSameBytesAndThePdfCarriesOnlyTheDate) {
  Families families(7);
  std::vector<std::string> plans;
  for (int n = 1; n <= 3; ++n) {
    // The numbers are 5, 10 and 15, all multiples of 5, so each plan has the "Private college"
    // scenario.
    const Families::Family f = families.next(n * 5);
    plans.push_back((dir() / (f.file_stem + ".toml")).string());
    zortest::put_file(plans.back(), f.toml);
  }
  std::vector<std::string> first = {"report"}, second = {"report"};
  first.insert(first.end(), plans.begin(), plans.end());
  second.insert(second.end(), plans.begin(), plans.end());
  for (const std::string& a : {std::string("-o"), (dir() / "one").string(), std::string("--date"), std::string(kDate)}) {
    first.push_back(a);
  }
  // The second run differs in its folder and in --jobs 1, so equal bytes show that neither the
  // output path nor the number of jobs gets into the PDF.
  for (const std::string& a : {std::string("-o"), (dir() / "two").string(), std::string("--date"), std::string(kDate),
                               std::string("--jobs"), std::string("1")}) {
    second.push_back(a);
  }
  ASSERT_EQ(zorplan(first).exit_status, 0);
  ASSERT_EQ(zorplan(second).exit_status, 0);
  for (const auto& entry : fs::directory_iterator(dir() / "one")) {
    SCOPED_TRACE(entry.path().filename().string());
    EXPECT_EQ(zortest::file_bytes(entry.path()), zortest::file_bytes(dir() / "two" / entry.path().filename()));
    const auto info = zortest::run_process({"/usr/bin/pdfinfo", entry.path().string()});
    // Midnight UTC of kDate, in the form pdfinfo prints.
    EXPECT_NE(info.out.find("CreationDate:    Thu Mar  5 00:00:00 2026 UTC"), std::string::npos) << info.out;
    EXPECT_EQ(info.out.find("ModDate"), std::string::npos);
  }
}

TEST_F(Report, ABadPlanIsNamedTheOthersAreWrittenAndTheStatusCountsTheFailures) {
  Families families(11);
  const std::string good = (dir() / "good.toml").string();
  zortest::put_file(good, families.next(1).toml);
  const std::string broken = (dir() / "broken.toml").string();
  // A comma is no decimal point in TOML, so parsing stops at the second line, the one the message
  // is expected to name.
  zortest::put_file(broken, "[family]\ninflation_rate = 5,5\n");
  const std::string refused = (dir() / "refused.toml").string();
  // This plan parses, but a family has at most three children, so a scenario for child 9 has
  // nothing to refer to.
  zortest::put_file(refused, families.next(2).toml + "\n[[scenarios]]\nname = \"Odd\"\n[[scenarios.children]]\nchild = 9\n");
  // Plans of one file name are named after their folders; two folders of
  // one name as well leave the second without a PDF.
  fs::create_directories(dir() / "again");
  fs::create_directories(dir() / "other" / "again");
  const std::string second = (dir() / "other" / "again" / "good.toml").string();
  zortest::put_file(second, families.next(3).toml);
  const std::string third = (dir() / "again" / "good.toml").string();
  zortest::put_file(third, families.next(4).toml);
  const auto run =
      zorplan({"report", good, broken, refused, second, third, "-o", (dir() / "out").string(), "--date", kDate});
  // Three of the five plans fail: broken, refused and third. The order of the arguments matters,
  // as second comes before third and so takes again.pdf, leaving third to be refused.
  EXPECT_EQ(run.exit_status, 3) << run.err;
  EXPECT_NE(run.err.find("broken.toml: line 2"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("refused.toml: scenario \"Odd\": the plan has no child 9"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find(third + ": another plan already makes again.pdf in"), std::string::npos) << run.err;
  // good.toml lies directly in the temporary folder, so its PDF bears that folder's name and there
  // is no good.pdf.
  EXPECT_TRUE(fs::exists(dir() / "out" / (dir().filename().string() + ".pdf")));
  EXPECT_TRUE(fs::exists(dir() / "out" / "again.pdf"));
  EXPECT_FALSE(fs::exists(dir() / "out" / "good.pdf"));
  EXPECT_FALSE(fs::exists(dir() / "out" / "broken.pdf"));
  EXPECT_FALSE(fs::exists(dir() / "out" / "refused.pdf"));

  // One plan: OUT is the PDF; the options name the planner and the firm.
  const std::string one = (dir() / "one.pdf").string();
  const auto single = zorplan({"report", good, "-o", one, "--date", kDate, "--planner", "Rowan Vale", "--firm",
                               "Vale & Co"});
  ASSERT_EQ(single.exit_status, 0) << single.err;
  // The plan comes from next(1), which writes no planner line, so the name on the cover can only
  // be the option's.
  EXPECT_NE(pdf_text(one, 1, 1).find("by Rowan Vale, Vale & Co"), std::string::npos);
  // Usage errors write nothing.
  EXPECT_EQ(zorplan({"report", good}).exit_status, 2);
  EXPECT_EQ(zorplan({"report", "-o", one}).exit_status, 2);
  EXPECT_EQ(zorplan({"report", good, "-o", one, "--jobs", "0"}).exit_status, 2);
}

TEST_F(Report, ATerminalSeesAProgressLine) {
  Families families(5);
  std::vector<std::string> plans;
  for (int n = 1; n <= 2; ++n) {
    plans.push_back((dir() / ("p" + std::to_string(n) + ".toml")).string());
    zortest::put_file(plans.back(), families.next(n).toml);
  }
  // script takes the command as one string for a shell; the single quotes keep each path one word.
  const std::string command = "'" + zortest::tool_binary("zorplan") + "' report '" + plans[0] + "' '" + plans[1] +
                              "' -o '" + (dir() / "out").string() + "' --date " + kDate;
  // script runs the command on a pseudo-terminal of its own.
  const auto run = zortest::run_process({"/usr/bin/script", "-qec", command, "/dev/null"});
  ASSERT_EQ(run.exit_status, 0) << run.out << run.err;
  // "\r" goes back to the start of the line and "\x1b[K" clears it, so each count overwrites the
  // one before. The first test checks that no "\r" is written off a terminal.
  EXPECT_NE(run.out.find("\r\x1b[Kzorplan report: 2 of 2 plans"), std::string::npos) << run.out;
}

// The chance page: the plan's and each scenario's chance and each child's
// extra deposit for the target chance are those `zorplan risk` (with
// --scenario NAME) gives for the same plan, with the plan's own [risk]
// settings and a scenario's own over them, written as the workbench writes
// them (a chance to a tenth of a percent, never rounded up; whole dollars; a
// month a twelfth rounded up).
TEST_F(Report, TheChancePageCarriesWhatZorplanRiskSaysOfThePlanAndEachScenario) {
  const std::string plan = (dir() / "chances.toml").string();
  // The seed and the number of paths stand in the plan, so the report and the risk runs work from
  // the same settings. Only the second scenario sets its own target, 85; the first keeps the
  // plan's 80.
  zortest::put_file(plan,
                    "[client]\nfamily_name = \"The Quarrow family\"\n\n[family]\ninflation_rate = 5\n"
                    "student_growth_rate = 5\n\n[[children]]\nname = \"Tamsin\"\nage = 12\n"
                    "annual_deposits = [3000, 3000, 3000]\n\n[[children.cost_groups]]\npresent_cost = 21000\n"
                    "years = 4\n\n[[children]]\nname = \"Wren\"\nage = 3\nstudent_starting_balance = 2000\n\n"
                    "[[children.cost_groups]]\npresent_cost = 15000\nyears = 2\n\n[risk]\npaths = 2000\nseed = 7\n"
                    "target_chance = 80\n\n[[scenarios]]\nname = \"Costs up 2 points\"\ninflation_rate = 7\n\n"
                    "[[scenarios]]\nname = \"Start in 2029\"\nsaving_from = 2029\n\n[scenarios.risk]\n"
                    "target_chance = 85\n");
  const fs::path pdf = dir() / "chances.pdf";
  const auto made = zorplan({"report", plan, "-o", pdf.string(), "--date", kDate});
  ASSERT_EQ(made.exit_status, 0) << made.err;
  // -layout keeps the columns apart with runs of blanks, which the split into cells relies on.
  const auto text = zortest::run_process({"/usr/bin/pdftotext", "-layout", pdf.string(), "-"});
  ASSERT_EQ(text.exit_status, 0) << text.err;
  // The page's lines as cells (split where two blanks or more stand), the
  // blank pdftotext may drop before a right-aligned "%" put back.
  std::vector<std::vector<std::string>> lines;
  const std::regex gap(R"(\s{2,})");
  for (const std::string& line : split(text.out, "\n")) {
    std::vector<std::string> cells;
    // The -1 asks for the text between the gaps. An indented line yields an empty first piece,
    // which is dropped below.
    for (std::sregex_token_iterator it(line.begin(), line.end(), gap, -1), end; it != end; ++it) {
      std::string cell = std::regex_replace(it->str(), std::regex(R"((\d)%)"), "$1 %");
      // pdftotext ends a page with a form feed, which would otherwise stick to the first cell of
      // the next. A cell of blanks alone ends up empty: the first erase removes everything, and
      // the second starts at npos + 1, which is 0.
      cell.erase(0, cell.find_first_not_of(" \f"));
      cell.erase(cell.find_last_not_of(' ') + 1);
      if (!cell.empty()) cells.push_back(cell);
    }
    // Blank lines are kept as empty rows, so code that looks at cells[0] must test for empty
    // first.
    lines.push_back(cells);
  }
  // The search for the titles starts from this heading, since the scenario names also stand
  // elsewhere in the report.
  const auto heading = std::find_if(lines.begin(), lines.end(), [](const auto& cells) {
    return !cells.empty() && cells[0] == "How likely each one is to pay";
  });
  ASSERT_NE(heading, lines.end()) << text.out;

  // Takes a fraction, where share_text takes a percentage: 0.8567 gives 856 tenths and "85.6 %",
  // and 0.8 gives "80 %".
  const auto chance_text = [](double chance) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.1f", std::floor(chance * 1000) / 10);
    std::string out = buffer;
    if (out.ends_with(".0")) out.resize(out.size() - 2);
    return out + " %";
  };
  // Moves only forward, so runs must list the plan and its scenarios in the order of the page.
  auto at = heading;
  const std::vector<std::pair<std::string, std::string>> runs = {
      {"Plan as written", ""}, {"Costs up 2 points", "Costs up 2 points"}, {"Start in 2029", "Start in 2029"}};
  for (const auto& [title, scenario] : runs) {
    std::vector<std::string> arguments = {"risk", plan, "--date", kDate, "--format", "json"};
    if (!scenario.empty()) arguments.insert(arguments.end(), {"--scenario", scenario});
    const auto risk = zorplan(arguments);
    ASSERT_EQ(risk.exit_status, 0) << risk.err;
    const Json answer = Json::parse(risk.out);
    // The scenario's own target is said beside its name.
    const double target = answer["settings"]["target"].get<double>();
    EXPECT_EQ(target, scenario == "Start in 2029" ? 0.85 : 0.8) << title;
    // Compares only the start of the cell, as the target may follow the title in it.
    at = std::find_if(at, lines.end(), [&](const auto& cells) { return !cells.empty() && cells[0].starts_with(title); });
    ASSERT_NE(at, lines.end()) << title << "\n" << text.out;
    EXPECT_EQ(cells_text(*at).find("target 85 %") != std::string::npos, scenario == "Start in 2029") << title;
    for (const Json& child : answer["children"]) {
      // The risk output has the names in capitals, while the page writes them as the plan does.
      std::vector<std::string> expected = {child["name"].get<std::string>() == "TAMSIN" ? "Tamsin" : "Wren",
                                           chance_text(child["chance_paid_in_full"].get<double>())};
      const Json& deposit = child["deposit"];
      const double per_year = deposit["per_year"].get<double>();
      // Reachability is tested before the amount. Words fill one cell where an amount fills two,
      // yearly and monthly, so a row has four cells or five.
      if (!deposit["reachable"].get<bool>()) {
        expected.push_back("none reaches it");
      } else if (per_year == 0) {
        expected.push_back("none needed");
      } else {
        expected.push_back(planning::whole_units(per_year));
        // Taking off 1e-9 keeps a tiny floating-point excess from adding a dollar: 1200 a year
        // gives 100 a month, while 1201 gives 101.
        expected.push_back(planning::whole_units(std::ceil(per_year / 12 - 1e-9)));
      }
      const int from = deposit["from"].get<int>();
      const int to = deposit["to"].get<int>();
      // A single year stands alone; a span has an en dash, as in 2026–2028.
      expected.push_back(from == to ? std::to_string(from) : std::to_string(from) + "\u2013" + std::to_string(to));
      // Each child's row must be the very next line after the title or the child before; a blank
      // line between them would fail the comparison.
      ++at;
      ASSERT_NE(at, lines.end());
      EXPECT_EQ(*at, expected) << title;
    }
    // The row for the whole family follows the last child's directly.
    ++at;
    ASSERT_NE(at, lines.end());
    EXPECT_EQ(*at, (std::vector<std::string>{"Family", chance_text(answer["family"]["chance_paid_in_full"].get<double>())}))
        << title;
  }
}

}  // namespace
}  // namespace zor::tools
