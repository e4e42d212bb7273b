// zorplan export: its JSON and CSV from the files, and its documented
// columns against the printed report of the golden runs.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "input/plan.h"
#include "planning/results_export.h"
#include "support/golden_run.h"
#include "support/hand_counted_family.h"
#include "support/process.h"
#include "support/test_paths.h"
#include "support/tool_runs.h"
#include "recordfiles/plan_files.h"

namespace zor::tools {
namespace {

using namespace zor::recordfiles;

using Json = nlohmann::json;

zortest::ProcessResult zorplan(const std::vector<std::string>& arguments) {
  return zortest::run_tool("zorplan", arguments);
}

using zortest::hand_counted_family;

// The CSV's tables: each a header and its rows, split at the empty lines.
struct CsvTable {
  std::vector<std::string> header;
  std::vector<std::vector<std::string>> rows;

  // Looks a cell up by column name, so added columns do not disturb the callers. An unknown name
  // records a failure and gives an empty text; a row that is missing or too short makes at()
  // throw, which gtest reports as a failure.
  std::string at(std::size_t row, const std::string& column) const {
    for (std::size_t i = 0; i < header.size(); ++i) {
      if (header[i] == column) return rows.at(row).at(i);
    }
    ADD_FAILURE() << "no column " << column;
    return {};
  }
};

// Starts with one empty cell and adds one at each comma outside quotes, so three such commas give
// four cells and an empty line gives one. Quotes are dropped, and a doubled quote within quotes
// stands for one.
std::vector<std::string> csv_cells(const std::string& line) {
  std::vector<std::string> cells(1);
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted) {
      if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
        cells.back() += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        cells.back() += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      cells.emplace_back();
    } else {
      cells.back() += c;
    }
  }
  return cells;
}

// The flag start says that the next filled line is a header. It is set at the beginning and by
// each empty line, so several empty lines in a row add no empty tables.
std::vector<CsvTable> csv_tables(const std::string& text) {
  std::vector<CsvTable> tables;
  bool start = true;
  std::size_t from = 0;
  while (from < text.size()) {
    const std::size_t end = text.find("\r\n", from);
    EXPECT_NE(end, std::string::npos) << "every line ends with CR LF";
    // Without this stop, from would become npos + 2, which wraps round to 1, and the loop would
    // read the text again without end.
    if (end == std::string::npos) break;
    const std::string line = text.substr(from, end - from);
    from = end + 2;
    if (line.empty()) {
      start = true;
    } else if (start) {
      tables.push_back({csv_cells(line), {}});
      start = false;
    } else {
      tables.back().rows.push_back(csv_cells(line));
    }
  }
  return tables;
}

TEST(ZorplanExport, WritesJsonAndCsvFromTheFiles) {
  const zortest::TempDir temp;
  const std::filesystem::path folder = temp.path();
  write_plan(folder, hand_counted_family(), 2025);
  const std::vector<std::string> base = {"export", "-C", folder, "--date", "2025-03-05", "--format"};
  // Works on a copy of base, which ends in --format, so the first text passed has to be the
  // format's name.
  auto with = [&](std::vector<std::string> more) {
    std::vector<std::string> arguments = base;
    arguments.insert(arguments.end(), more.begin(), more.end());
    return arguments;
  };

  const auto json_run = zorplan(with({"json"}));
  ASSERT_EQ(json_run.exit_status, 0) << json_run.err;
  const Json json = Json::parse(json_run.out);
  EXPECT_EQ(json["schema_version"], 2);
  EXPECT_EQ(json["current_year"], 2025);
  ASSERT_EQ(json["children"].size(), 2u);
  EXPECT_EQ(json["children"][1]["name"], "BEN");
  EXPECT_EQ(json["children"][1]["years"][1]["annual_deposit"], 500.0);
  EXPECT_EQ(json["children"][1]["totals"]["total_shortage"], -900.0);
  EXPECT_EQ(json["children"][1]["narrative"]["combined_balance"], -900.0);
  EXPECT_EQ(json["children"][1]["narrative"]["outcome"], "shortage");
  EXPECT_EQ(json["children"][1]["alternatives"]["parental_rate_annual_deposit"], -600.5);
  EXPECT_EQ(json["children"][1]["alternatives"]["number_of_annual_deposits"], 2);
  // Ada has no shortage: no alternatives, where the first export gave -0.5.
  EXPECT_TRUE(json["children"][0]["alternatives"].is_null());
  EXPECT_EQ(json["children"][0]["narrative"]["outcome"], "surplus");
  EXPECT_EQ(json["children"][0]["transfers"][0]["account"], "parental");
  EXPECT_EQ(json["cash_flow_summary"]["rows"][0]["figures"], Json::parse("[1500.0, 700.0]"));
  EXPECT_EQ(json["cash_flow_summary"]["total_row"]["total"], 3400.0);

  const auto csv_run = zorplan(with({"csv", "-o", folder / "out.csv"}));
  ASSERT_EQ(csv_run.exit_status, 0) << csv_run.err;
  const std::string csv = zortest::file_bytes(folder / "out.csv");
  // The first export's columns keep their place; new ones follow them.
  EXPECT_EQ(csv.substr(0, csv.find("\r\n")),
            "child,name,plan_year,calendar_year,cost_at_present,future_costs,gifts_grants,student_earnings,"
            "parental_start_balance,parental_net_growth,annual_deposit,student_start_balance,student_net_growth,"
            "student_account_deposits,withdrawal,fund_ending_balance,shortage,total_deposits,"
            "deposit_to_student_account,before_school");
  // The line ends on both sides make this a whole row. Traced: no balance at the start, 500
  // deposited and 700 withdrawn leave -200, which stands both as the ending balance and as the
  // shortage.
  EXPECT_NE(csv.find("\r\n2,BEN,2,2026,700,700,0,0,0,0,500,0,0,0,700,-200,-200,0,0,0\r\n"), std::string::npos)
      << csv;
  const std::vector<CsvTable> tables = csv_tables(csv);
  ASSERT_EQ(tables.size(), 6u);
  // A figure that does not exist is an empty cell, not 0, just as the alternatives are null in the
  // JSON.
  EXPECT_EQ(tables[1].at(0, "single_sum_deposit"), "");  // Ada: none
  EXPECT_EQ(tables[1].at(1, "single_sum_deposit"), "-900");
  EXPECT_EQ(tables[2].at(0, "account"), "parental");
  EXPECT_EQ(tables[5].at(0, "schema_version"), "2");
}

// ---------------------------------------------------------------------------
// The documented columns against the printed report

// A figure as the report prints it: "12,000", "-5,529", "6.00"; nothing for
// an overflow marking or a text.
std::optional<double> printed_number(std::string token) {
  // The commas go first, so "-5,529" becomes -5529; a token with any other sign in it, such as a
  // percent mark, gives nothing. Callers that need the figure use value(), which throws and fails
  // the test when there is none.
  std::string digits;
  for (char c : token) {
    if (c != ',') digits += c;
  }
  if (digits.empty() || digits.find_first_not_of("-.0123456789") != std::string::npos) return std::nullopt;
  return std::stod(digits);
}

std::vector<std::string> tokens(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> out;
  for (std::string t; in >> t;) out.push_back(t);
  return out;
}

// Looks at the first and the fourth character and needs a blank or the line's end after them, so
// "2026 12,000" passes and "12,000" does not: its fourth character is a digit, but the fifth is
// too.
bool starts_with_year(const std::string& line) {
  return line.size() >= 4 && std::isdigit(static_cast<unsigned char>(line[0])) &&
         std::isdigit(static_cast<unsigned char>(line[3])) &&
         (line.size() == 4 || line[4] == ' ');
}

// What parse_report gathers for one child from its cost, account and narrative blocks. A rate
// stays 0 and the optional stays empty if its line is not printed, and a missing narrative key
// makes at() throw in the comparison.
struct PrintedChild {
  std::string name;
  std::vector<std::vector<double>> cost_rows;     // year, then the five figures
  std::vector<double> cost_total;
  double inflation_percent = 0;
  std::vector<std::vector<double>> account_rows;  // year, then the eight figures
  struct Transfer {
    int year;
    std::string account;
    std::string to;
    double amount, remaining;
  };
  std::vector<Transfer> transfers;
  double parental_rate = 0, student_rate = 0;
  std::map<std::string, double> narrative;        // by caption, the figure at column 70
  std::optional<double> rollover_shown;
  std::string outcome;
  std::vector<int> deposits_line;                 // count, first year, last year
};

// The cash flow table over the family. Its rows begin with the year, total and costs do not, so
// the comparison uses different offsets for them.
struct PrintedSummary {
  std::vector<std::string> names;
  std::vector<std::vector<double>> rows;          // year, figures, total
  std::vector<double> total, costs;
};

struct PrintedReport {
  std::vector<PrintedChild> children;
  PrintedSummary summary;
};

// The text after a caption prefix, up to its last token.
const std::pair<const char*, const char*> kNarrativeCaptions[] = {
    {"Total Educational Expense in terms of", "expense"},
    {"Amount needed at", "needed"},
    {"Student Account Starting Balance", "starting"},
    {"Net Student Earnings", "earnings"},
    {"Total Gifts and Grants", "gifts"},
    {"Total Trust Fund Earnings", "trust"},
    {"Planned Parental Contributions", "contributions"},
    {"Net After-Tax growth", "growth"},
    {"Total Shortage of combined", "balance"},
    {"Total Surplus of combined", "balance"},
};

// Reads the first copy of a report: each child's three blocks, then the
// cash flow summary (later copies and the background documents are left).
PrintedReport parse_report(const std::string& bytes) {
  // Works line by line as a state machine: a title line sets the block and the child, and the
  // following lines are read by that block's rules until the next title. Lines that fit no rule
  // are passed over.
  PrintedReport out;
  enum class Block { none, costs, accounts, narrative, summary } block = Block::none;
  bool summary_done = false;
  // Points into out.children, where adding a child may move the elements. Each child's title line
  // therefore fetches it anew before figures are stored through it.
  PrintedChild* child = nullptr;
  int alternatives_amount = 0;
  std::istringstream in(bytes);
  for (std::string raw; std::getline(in, raw, '\n');) {
    std::string line;
    // Carriage returns and form feeds are removed so that the tests on a line's beginning see its
    // first printed character.
    for (char c : raw) {
      if (c != '\r' && c != '\f') line += c;
    }
    const std::vector<std::string> t = tokens(line);
    if (t.empty()) continue;
    // Gives the first word after the title, or nothing if the title is not in the line. A name of
    // several words is thus cut to its first, and the comparison with the export uses just that
    // beginning.
    auto title_name = [&](const std::string& title) -> std::optional<std::string> {
      const std::size_t at = line.find(title);
      if (at == std::string::npos) return std::nullopt;
      return tokens(line.substr(at + title.size())).at(0);
    };
    // Finds the child a title names or adds it, so the three blocks of one child meet in one
    // record and the children keep the order of their first titles.
    auto child_named = [&](const std::string& name) {
      for (PrintedChild& c : out.children) {
        if (c.name == name) return &c;
      }
      out.children.push_back({});
      out.children.back().name = name;
      return &out.children.back();
    };
    if (auto name = title_name("EDUCATIONAL COST PROJECTION FOR ")) {
      // A cost title after the finished summary opens the second copy; going on would add the same
      // rows to the same children again.
      if (summary_done) break;  // the next copy
      child = child_named(*name);
      block = Block::costs;
      continue;
    }
    if (auto name = title_name("EDUCATIONAL FUNDING ACCOUNT - ")) {
      child = child_named(*name);
      block = Block::accounts;
      continue;
    }
    if (auto name = title_name("EDUCATIONAL FUNDING ANALYSIS FOR ")) {
      child = child_named(*name);
      block = Block::narrative;
      // The amounts are told apart by their order alone, so the count restarts with each child.
      alternatives_amount = 0;
      continue;
    }
    if (line.find("EDUCATIONAL CASH FLOW SUMMARY") != std::string::npos) {
      block = Block::summary;
      continue;
    }
    if (block == Block::costs) {
      // The five figures are taken from the right-hand end, so the words between the year and the
      // figures may vary in number.
      if (starts_with_year(line) && t.size() >= 6) {
        std::vector<double> row = {std::stod(t[0])};
        for (std::size_t i = t.size() - 5; i < t.size(); ++i) row.push_back(printed_number(t[i]).value());
        child->cost_rows.push_back(row);
      } else if (t[0] == "TOTAL") {
        for (std::size_t i = 1; i < t.size(); ++i) child->cost_total.push_back(printed_number(t[i]).value());
      } else if (line.find("Inflation Rate Assumption:") != std::string::npos) {
        child->inflation_percent = printed_number(t[t.size() - 2]).value();
      }
    } else if (block == Block::accounts) {
      // Asked before the table rows: a transfer line has its year first and at least nine tokens
      // too, and its words would make value() throw if it were read as a row.
      if (line.find("Transferred to ") != std::string::npos) {
        child->transfers.push_back({std::stoi(t[0]), t[3] == "Parental" ? "parental" : "student", t[6],
                                    printed_number(t[7]).value(), printed_number(t[8]).value()});
      } else if (starts_with_year(line) && t.size() == 9) {
        std::vector<double> row;
        for (const std::string& token : t) row.push_back(printed_number(token).value());
        child->account_rows.push_back(row);
      } else if (line.find("Parental Account After-Tax Growth Rate is") != std::string::npos) {
        child->parental_rate = printed_number(t[t.size() - 2]).value();
      } else if (line.find("Student Account After-Tax Growth Rate is") != std::string::npos) {
        child->student_rate = printed_number(t[t.size() - 2]).value();
      }
    } else if (block == Block::narrative) {
      for (const auto& [caption, key] : kNarrativeCaptions) {
        if (line.starts_with(caption)) {
          // The figure is the last token of the line. Both balance captions store under one key
          // without a sign, so the word Shortage or Surplus is kept as the outcome.
          child->narrative[key] = printed_number(t.back()).value();
          if (std::string(key) == "balance") child->outcome = line.find("Shortage") != std::string::npos ? "shortage" : "surplus";
          const std::size_t dollar = line.find('$');
          // The contributions line has a second figure, after a dollar sign, when a rollover is
          // shown; without the sign rollover_shown stays empty.
          if (std::string(key) == "contributions" && dollar != std::string::npos) {
            child->rollover_shown = printed_number(tokens(line.substr(dollar + 1)).at(0).substr(0)).value();
          }
        }
      }
      if (line.starts_with("Make") && line.find("additional Annual Deposits from") != std::string::npos) {
        // Counted in words from 0: Make, the count, additional, Annual, Deposits, from, the first
        // year, one word, the last year.
        child->deposits_line = {std::stoi(t[1]), std::stoi(t[6]), std::stoi(t[8])};
      }
      if (line.find("in the amount of:") != std::string::npos) {
        static const char* const kAmounts[] = {"single_sum", "parental_rate", "student_rate"};
        // The three amounts have the same wording, so the running index picks the key: single sum,
        // parental rate, student rate. One narrative may hold at most three such lines.
        child->narrative[kAmounts[alternatives_amount++]] = printed_number(t.back()).value();
      }
    } else if (block == Block::summary) {
      if (t[0] == "Year") {
        // Kept from the first heading, without the word Year at its left and the last word at its
        // right; later headings of the table are ignored.
        if (out.summary.names.empty()) out.summary.names.assign(t.begin() + 1, t.end() - 1);
      } else if (starts_with_year(line)) {
        std::vector<double> row;
        for (const std::string& token : t) row.push_back(printed_number(token).value());
        out.summary.rows.push_back(row);
      } else if (t[0] == "TOTAL") {
        for (std::size_t i = 1; i < t.size(); ++i) out.summary.total.push_back(printed_number(t[i]).value());
      } else if (t[0] == "COSTS") {
        for (std::size_t i = 1; i < t.size(); ++i) out.summary.costs.push_back(printed_number(t[i]).value());
      } else if (line.starts_with("negative Fund Ending Balance")) {
        // This note closes the summary. From here on a cost title means a new copy, not another
        // child.
        block = Block::none;
        summary_done = true;
      }
    }
  }
  return out;
}

// The exported figure, with its documented sign, is the printed one before
// the picture rounds it to whole units (to hundredths for a percent).
void expect_printed(const Json& exported, double printed, const std::string& what, double unit = 1) {
  // A failed ASSERT leaves this function, not the calling test, which goes on with its next
  // figure.
  ASSERT_TRUE(exported.is_number()) << what << " is " << exported.dump();
  const double value = exported.get<double>();
  // Half a unit is the most that rounding can move a figure: with unit 1, 1,234.5 may print as
  // 1,234 or 1,235, and with 0.01 the limit is 0.005. The 1e-9 takes up the error of binary
  // fractions.
  EXPECT_LE(std::fabs(value - printed), unit / 2 + 1e-9) << what << ": exported " << value << ", printed " << printed;
}

class DocumentedColumns : public ::testing::TestWithParam<std::string> {};

TEST_P(DocumentedColumns, AreThePrintedReportsFigures) {
  const zortest::GoldenCase golden = zortest::load_golden_case(GetParam());
  const zortest::TempDir temp;
  write_plan(temp.path(), golden.plan, static_cast<std::int16_t>(golden.date.year));
  char date[16];
  std::snprintf(date, sizeof date, "%04d-%02d-%02d", golden.date.year, golden.date.month, golden.date.day);
  const auto run = zorplan({"export", "-C", temp.path(), "--date", date, "--format", "json"});
  ASSERT_EQ(run.exit_status, 0) << run.err;
  const Json json = Json::parse(run.out);
  const PrintedReport printed = parse_report(zortest::expected_printer_bytes(GetParam()));

  ASSERT_EQ(printed.children.size(), json["children"].size());
  for (std::size_t k = 0; k < printed.children.size(); ++k) {
    const PrintedChild& p = printed.children[k];
    const Json& c = json["children"][k];
    SCOPED_TRACE("child " + p.name);
    EXPECT_EQ(c["name"].get<std::string>().substr(0, p.name.size()), p.name);
    const Json& years = c["years"];

    // The cost projection: its rows, the TOTAL row, the inflation line.
    ASSERT_EQ(p.cost_rows.size(), years.size());
    static const char* const kCostColumns[] = {"cost_at_present", "future_costs", "gifts_grants", "student_earnings",
                                               "total_deposits"};
    for (std::size_t i = 0; i < p.cost_rows.size(); ++i) {
      EXPECT_EQ(years[i]["calendar_year"], static_cast<int>(p.cost_rows[i][0]));
      for (int f = 0; f < 5; ++f) {
        expect_printed(years[i][kCostColumns[f]], p.cost_rows[i][f + 1], std::string(kCostColumns[f]) + " row " + std::to_string(i + 1));
      }
    }
    // The gifts of the TOTAL row and those of the narrative are separate exported fields, so
    // total_row_gifts_grants is used here and narrative_gifts_grants below.
    static const char* const kTotalColumns[] = {"total_cost_at_present", "total_future_costs", "total_row_gifts_grants",
                                                "total_student_earnings", "total_row_deposits"};
    ASSERT_EQ(p.cost_total.size(), 5u);
    for (int f = 0; f < 5; ++f) expect_printed(c["totals"][kTotalColumns[f]], p.cost_total[f], kTotalColumns[f]);
    expect_printed(c["rates"]["inflation_rate"], p.inflation_percent, "inflation_rate", 0.01);

    // The funding account table: its rows (a negative ending balance is
    // the year's shortage), the transfers, the growth rate lines.
    static const char* const kAccountColumns[] = {"parental_start_balance", "parental_net_growth", "annual_deposit",
                                                  "student_start_balance",  "student_net_growth",  "student_account_deposits",
                                                  "withdrawal",             "fund_ending_balance"};
    ASSERT_EQ(p.account_rows.size(), years.size());
    for (std::size_t i = 0; i < p.account_rows.size(); ++i) {
      EXPECT_EQ(years[i]["calendar_year"], static_cast<int>(p.account_rows[i][0]));
      for (int f = 0; f < 8; ++f) {
        expect_printed(years[i][kAccountColumns[f]], p.account_rows[i][f + 1], std::string(kAccountColumns[f]) + " row " + std::to_string(i + 1));
      }
      const double ending = years[i]["fund_ending_balance"].get<double>();
      // Compared exactly, because both values come from the same export: an ending balance of -200
      // has the shortage -200, one of 50 has 0.
      EXPECT_EQ(years[i]["shortage"].get<double>(), ending < 0 ? ending : 0.0) << "row " << i + 1;
    }
    ASSERT_EQ(p.transfers.size(), c["transfers"].size());
    for (std::size_t i = 0; i < p.transfers.size(); ++i) {
      const Json& t = c["transfers"][i];
      EXPECT_EQ(t["calendar_year"], p.transfers[i].year);
      EXPECT_EQ(t["account"], p.transfers[i].account);
      // to_child counts from 1 and the JSON list from 0. The printed name may be cut, so the
      // beginning alone is compared.
      EXPECT_EQ(json["children"][t["to_child"].get<int>() - 1]["name"].get<std::string>().substr(0, p.transfers[i].to.size()),
                p.transfers[i].to);
      expect_printed(t["amount"], p.transfers[i].amount, "transfer amount");
      expect_printed(t["remaining_fund_ending_balance"], p.transfers[i].remaining, "remaining");
    }
    expect_printed(c["rates"]["parental_growth_rate"], p.parental_rate, "parental_growth_rate", 0.01);
    expect_printed(c["rates"]["student_growth_rate"], p.student_rate, "student_growth_rate", 0.01);

    // The narrative: its figures, the word and sign of the combined balance,
    // and the alternatives (negative: their magnitudes are printed), or none.
    const auto& n = p.narrative;
    expect_printed(c["totals"]["total_cost_at_present"], n.at("expense"), "expense");
    expect_printed(c["totals"]["total_future_costs"], n.at("needed"), "needed");
    expect_printed(c["totals"]["student_starting_balance"], n.at("starting"), "starting balance");
    expect_printed(c["totals"]["total_student_earnings"], n.at("earnings"), "earnings");
    expect_printed(c["narrative"]["narrative_gifts_grants"], n.at("gifts"), "gifts");
    expect_printed(c["narrative"]["trust_fund_earnings"], n.at("trust"), "trust fund earnings");
    expect_printed(c["narrative"]["contributions_shown"], n.at("contributions"), "contributions");
    // A rollover is printed with the contributions when there is one; if none is printed, the
    // exported figure must not be positive.
    if (p.rollover_shown) {
      expect_printed(c["narrative"]["rollover_received"], *p.rollover_shown, "rollover received");
    } else {
      EXPECT_LE(c["narrative"]["rollover_received"].get<double>(), 0);
    }
    expect_printed(c["totals"]["total_net_growth"], n.at("growth"), "growth");
    EXPECT_EQ(c["narrative"]["outcome"], p.outcome);
    // The printed balance carries no sign: 900 under Shortage is -900 in the export, under Surplus
    // it is 900.
    const double sign = p.outcome == "shortage" ? -1 : 1;
    expect_printed(c["narrative"]["combined_balance"], sign * n.at("balance"), "combined balance");
    if (p.outcome == "shortage") {
      const Json& a = c["alternatives"];
      ASSERT_TRUE(a.is_object());
      expect_printed(a["single_sum_deposit"], -n.at("single_sum"), "single sum");
      expect_printed(a["parental_rate_annual_deposit"], -n.at("parental_rate"), "parental-rate deposit");
      expect_printed(a["student_rate_annual_deposit"], -n.at("student_rate"), "student-rate deposit");
      ASSERT_EQ(p.deposits_line.size(), 3u);
      EXPECT_EQ(a["number_of_annual_deposits"], p.deposits_line[0]);
      EXPECT_EQ(a["first_deposit_year"], p.deposits_line[1]);
      EXPECT_EQ(a["last_deposit_year"], p.deposits_line[2]);
    } else {
      EXPECT_TRUE(c["alternatives"].is_null());
      EXPECT_EQ(n.count("single_sum"), 0u);
    }
  }

  // The cash flow summary: names, rows with their totals, TOTAL and COSTS.
  const Json& s = json["cash_flow_summary"];
  EXPECT_EQ(s["names"].get<std::vector<std::string>>(), printed.summary.names);
  ASSERT_EQ(s["rows"].size(), printed.summary.rows.size());
  for (std::size_t r = 0; r < printed.summary.rows.size(); ++r) {
    const std::vector<double>& row = printed.summary.rows[r];
    EXPECT_EQ(s["rows"][r]["calendar_year"], static_cast<int>(row[0]));
    // The parsed row has the year in front and the total behind, so two children make four
    // numbers.
    ASSERT_EQ(s["rows"][r]["figures"].size() + 2, row.size());
    // Written as k + 2 < size because size - 2 would wrap round for a shorter row.
    for (std::size_t k = 0; k + 2 < row.size(); ++k) expect_printed(s["rows"][r]["figures"][k], row[k + 1], "summary figure");
    expect_printed(s["rows"][r]["row_total"], row.back(), "row total");
  }
  // These rows have no year, so figure k stands at k, with the total alone behind them.
  for (auto [key, figures] : {std::pair{"total_row", printed.summary.total}, std::pair{"costs_row", printed.summary.costs}}) {
    ASSERT_EQ(s[key]["figures"].size() + 1, figures.size()) << key;
    for (std::size_t k = 0; k + 1 < figures.size(); ++k) expect_printed(s[key]["figures"][k], figures[k], key);
    expect_printed(s[key]["total"], figures.back(), key);
  }
}

// Keeps the golden cases whose key list is empty. gtest asks for the names while it sets up the
// tests, before the first one runs.
std::vector<std::string> whole_reports() {
  std::vector<std::string> names;
  for (const std::string& name : zortest::golden_case_names()) {
    if (zortest::load_golden_case(name).keys.empty()) names.push_back(name);
  }
  return names;
}

INSTANTIATE_TEST_SUITE_P(Goldens, DocumentedColumns, ::testing::ValuesIn(whole_reports()));

// The CSV holds the JSON's figures, column by column.
TEST(ZorplanExport, CsvAndJsonGiveTheSameFigures) {
  const zortest::GoldenCase golden = zortest::load_golden_case("two_children_rollover");
  const zortest::TempDir temp;
  write_plan(temp.path(), golden.plan, 2026);
  const std::vector<std::string> base = {"export", "-C", temp.path(), "--date", "2026-03-05", "--format"};
  std::vector<std::string> json_args = base, csv_args = base;
  json_args.push_back("json");
  csv_args.push_back("csv");
  const Json json = Json::parse(zorplan(json_args).out);
  const std::vector<CsvTable> tables = csv_tables(zorplan(csv_args).out);
  ASSERT_EQ(tables.size(), 6u);

  // Sets how a JSON value is written in a cell: null as empty, true and false as 1 and 0, text as
  // it is. Numbers are compared exactly, so the CSV needs enough digits to give the same double
  // again.
  auto same = [](const Json& value, const std::string& cell, const std::string& what) {
    if (value.is_null()) {
      EXPECT_EQ(cell, "") << what;
    } else if (value.is_boolean()) {
      EXPECT_EQ(cell, value.get<bool>() ? "1" : "0") << what;
    } else if (value.is_string()) {
      EXPECT_EQ(cell, value.get<std::string>()) << what;
    } else {
      EXPECT_EQ(std::stod(cell), value.get<double>()) << what;
    }
  };
  // Where a child's column stands in its JSON object.
  auto child_value = [](const Json& c, const std::string& column) -> Json {
    // The child's own fields are searched first, then the four groups, then cash_flow_total under
    // its other name. What remains has to be an alternative: null if the child has none, and
    // otherwise at() throws for a column the JSON lacks.
    if (c.contains(column)) return c[column];
    for (const char* group : {"choices", "rates", "totals", "narrative"}) {
      if (c[group].contains(column)) return c[group][column];
    }
    if (column == "cash_flow_total") return c["cash_flow"]["total"];
    return c["alternatives"].is_null() ? Json(nullptr) : c["alternatives"].at(column);
  };

  std::size_t year_row = 0;
  for (const Json& c : json["children"]) {
    for (const Json& y : c["years"]) {
      for (std::size_t i = 0; i < tables[0].header.size(); ++i) {
        const std::string& column = tables[0].header[i];
        // child and name belong to the child's object and are repeated in each of its year rows.
        same(column == "child" || column == "name" ? c[column] : y[column], tables[0].rows.at(year_row).at(i), column);
      }
      ++year_row;
    }
  }
  EXPECT_EQ(year_row, tables[0].rows.size());
  for (std::size_t k = 0; k < json["children"].size(); ++k) {
    for (std::size_t i = 0; i < tables[1].header.size(); ++i) {
      same(child_value(json["children"][k], tables[1].header[i]), tables[1].rows.at(k).at(i), tables[1].header[i]);
    }
  }
  const Json& summary = json["cash_flow_summary"];
  std::size_t figure_row = 0;
  for (const Json& row : summary["rows"]) {
    for (std::size_t k = 0; k < row["figures"].size(); ++k) {
      // The table turns each summary row into one CSV row per figure; summary["children"] gives
      // the child's number for position k. The count moves on in the next line, after its last
      // use.
      EXPECT_EQ(tables[3].at(figure_row, "child"), std::to_string(summary["children"][k].get<int>()));
      same(row["figures"][k], tables[3].at(figure_row++, "cash_flow_figure"), "cash flow figure");
    }
  }
  EXPECT_EQ(figure_row, tables[3].rows.size());
  same(summary["total_row"]["total"], tables[5].at(0, "cash_flow_grand_total"), "grand total");
}

// The docs' column tables list exactly the CSV's columns, in order.
TEST(ZorplanExport, TheDocsListEveryColumn) {
  std::ifstream readme(zortest::source_dir() + "/docs/export-columns.md");
  ASSERT_TRUE(readme) << "docs/export-columns.md";
  std::vector<std::vector<std::string>> documented;
  bool in_table = false;
  for (std::string line; std::getline(readme, line);) {
    // Each opening marker starts a new list, so the documented tables stay separate. Rows outside
    // the markers are ignored.
    if (line.starts_with("<!-- export table")) {
      documented.emplace_back();
      in_table = true;
    } else if (line.starts_with("<!-- end export table")) {
      in_table = false;
    } else if (in_table && line.starts_with("| `")) {
      // The name starts at character 3, after the bar, the blank and the backtick. For the column
      // child the closing backtick is at 8, and 8 - 3 = 5 characters are taken.
      const std::size_t end = line.find('`', 3);
      documented.back().push_back(line.substr(3, end - 3));
    }
  }
  // Equal means the same number of tables, the same columns and the same order.
  EXPECT_EQ(documented, planning::results_csv_headers());
}

}  // namespace
}  // namespace zor::tools
