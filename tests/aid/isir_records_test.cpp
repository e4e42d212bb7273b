// The engine against the processor's own results: every published test
// record of the award year, read through the one layout reader. Where the
// record has an SAI, the engine's formula, SAI, Pell indicators and each
// intermediate figure the record holds must equal the record's; where it
// has none, the engine must give none and say why. ZOR_ISIR_RECORDS names
// another file of records of the same year to check the same way.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "aid/isir_application.h"
#include "aid/student_aid_index.h"
#include "support/test_paths.h"

namespace zor::aid {
namespace {

std::string records_file() {
  if (const char* other = std::getenv("ZOR_ISIR_RECORDS"); other != nullptr && *other != '\0') return other;
  return zortest::source_dir() + "/data/aid-2026-27/test-records.txt";
}

std::vector<std::string> record_lines() {
  std::ifstream in(records_file(), std::ios::binary);
  EXPECT_TRUE(in) << records_file();
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// The paths of every figure the engine computes for some formula.
std::vector<std::string_view> engine_paths() {
  std::vector<std::string_view> paths;
  SaiInputs in;
  in.student_assets.reported = true;
  in.parent_assets.reported = true;
  for (Formula f : {Formula::dependent, Formula::independent_without_dependents, Formula::independent_with_dependents}) {
    in.formula = f;
    for (const SaiFigure& figure : student_aid_index(in, award_year_2026_27()).figures) {
      if (std::find(paths.begin(), paths.end(), figure.path) == paths.end()) paths.push_back(figure.path);
    }
  }
  return paths;
}

TEST(IsirRecords, EveryRecordWithAnSaiIsMetFigureForFigure) {
  const std::vector<std::string> lines = record_lines();
  ASSERT_FALSE(lines.empty());
  const std::vector<std::string_view> paths = engine_paths();
  std::map<std::string, int> with_sai_by_formula;
  int without_sai = 0;
  int figures_compared = 0;
  for (std::size_t n = 0; n < lines.size(); ++n) {
    SCOPED_TRACE("line " + std::to_string(n + 1));
    const IsirRecord record(record_layout_2026_27(), lines[n]);
    const IsirApplication application = read_application(record);
    const std::optional<Dollars> official = record.number("/transaction/SAI");
    const std::optional<Dollars> provisional = record.number("/transaction/Provisional_SAI");
    const std::string formula(record.text("/transaction/SAI_Formula").value_or(""));

    if (!official && !provisional) {
      EXPECT_TRUE(application.state == ApplicationState::rejected || application.state == ApplicationState::empty);
      EXPECT_FALSE(application.reason.empty());
      ++without_sai;
      continue;
    }
    ASSERT_EQ(application.state, official ? ApplicationState::complete : ApplicationState::provisional);
    const SaiResult result = student_aid_index(application.inputs, award_year_2026_27());
    EXPECT_EQ(result.sai, official ? *official : *provisional);
    EXPECT_EQ(result.formula_used ? std::string(1, static_cast<char>(result.formula)) : std::string(), formula);
    EXPECT_EQ(static_cast<int>(result.max_pell), record.number("/transaction/Max_Pell_Indicator").value_or(0));
    EXPECT_EQ(result.min_pell, record.number("/transaction/Minimum_Pell_Indicator").value_or(0));
    for (std::string_view path : paths) {
      const std::optional<Dollars> expected = record.number(path);
      const SaiFigure* computed = result.figure(path);
      if (expected && result.formula_used) {
        // Where the formula gave the SAI, the record holds no figure the
        // engine leaves out.
        EXPECT_NE(computed, nullptr) << path;
      }
      if (expected && computed) {
        EXPECT_EQ(computed->value, *expected) << path;
        ++figures_compared;
      }
    }
    if (official) ++with_sai_by_formula[formula.empty() ? "maximum Pell" : formula];
  }
  std::ostringstream counts;
  for (const auto& [formula, count] : with_sai_by_formula) counts << formula << ": " << count << "  ";
  counts << "no SAI: " << without_sai << "  figures compared: " << figures_compared;
  RecordProperty("counts", counts.str());
  std::cout << "records with an SAI by formula: " << counts.str() << "\n";
  EXPECT_GT(figures_compared, 0);
}

}  // namespace
}  // namespace zor::aid
