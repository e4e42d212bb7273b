// What a plan text may hold, checked as it is read: how deep it nests, how
// many values, children, deposits, cost groups and scenarios it holds, keys
// given twice and a byte order mark; by the reader and by every zorplan
// command that reads a plan.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "planfile/plan_document.h"
#include "planfile/plan_limits.h"
#include "support/process.h"
#include "support/tool_runs.h"

namespace zor {
namespace {

zortest::ProcessResult zorplan(const std::vector<std::string>& arguments) {
  return zortest::run_tool("zorplan", arguments);
}

std::string repeated(const std::string& part, std::size_t n) {
  std::string out;
  out.reserve(part.size() * n);
  for (std::size_t i = 0; i < n; ++i) out += part;
  return out;
}

// One child that every command reads without an error.
const std::string kChild =
    "[[children]]\nname = \"Mira\"\nschool_start_year = 2035\n"
    "[[children.cost_groups]]\npresent_cost = 24000\nyears = 4\n";

// The limit a text passes (its name, then what() of the error), or
// "read" / "refused: ..." when it is read or refused for another reason.
std::string reading_of(const std::string& text) {
  try {
    read_plan_document_any(text);
    return "read";
  } catch (const PlanLimitError& e) {
    return e.limit() + " " + e.what();
  } catch (const PlanFileError& e) {
    return std::string("refused: ") + e.what();
  }
}

// Texts of about 50 KB and more that nest without end, in each way that a
// JSON or TOML text can nest.
std::vector<std::pair<std::string, std::string>> deep_texts() {
  const std::size_t n = 25'000;
  return {
      {"JSON lists", "{\"children\":" + repeated("[", n) + repeated("]", n) + "}"},
      {"JSON objects", repeated("{\"a\":", n) + "1" + repeated("}", n)},
      {"TOML lists", "x = " + repeated("[", n) + repeated("]", n) + "\n"},
      {"TOML inline tables", "x = " + repeated("{a=", n) + "1" + repeated("}", n) + "\n"},
      {"TOML dotted key", "a" + repeated(".a", 20 * n) + " = 1\n"},
      {"TOML table header", "[a" + repeated(".a", 20 * n) + "]\n"},
      {"TOML array of tables header", "[[a" + repeated(".a", 20 * n) + "]]\n"},
  };
}

TEST(PlanInputLimits, ADeepTextEndsEveryCommandWithTheLimitNotACrash) {
  const zortest::TempDir temp;
  for (const auto& [what, text] : deep_texts()) {
    SCOPED_TRACE(what);
    EXPECT_EQ(reading_of(text).substr(0, 6), "depth ") << reading_of(text).substr(0, 300);
    const std::string file = temp.file(what.starts_with("JSON") ? "deep.json" : "deep.toml");
    zortest::put_file(file, text);
    for (const char* command : {"check", "summary", "solve", "compare", "risk"}) {
      SCOPED_TRACE(command);
      const auto run = zorplan({command, file, "--date", "2026-03-05"});
      EXPECT_EQ(run.signal, 0);
      EXPECT_EQ(run.exit_status, 1) << run.err.substr(0, 300);
      // check lists its errors on standard output, the others say it on standard error.
      EXPECT_NE((run.out + run.err).find("more than 16 deep"), std::string::npos) << run.err.substr(0, 300);
    }
  }
}

TEST(PlanInputLimits, SixteenLevelsAreReadAndSeventeenRefused) {
  const auto json = [](int levels) { return repeated("{\"a\":", levels) + "1" + repeated("}", levels); };
  const auto dotted = [](int parts) { return "a" + repeated(".a", parts - 1) + " = 1\n"; };
  // A header's last part is a table too: [a] is 2 deep, as {"a":{}} is.
  const auto header = [](int levels) { return "[a" + repeated(".a", levels - 2) + "]\n"; };
  const auto lists = [](int levels) {  // the lists inside the top table
    return "x = " + repeated("[", levels - 1) + repeated("]", levels - 1) + "\n";
  };
  // At the limit the text is read on to its fields, which the plan does not have.
  for (const std::string& text : {json(16), dotted(16), header(16), lists(16)}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(reading_of(text).substr(0, 9), "refused: ") << reading_of(text);
  }
  for (const std::string& text : {json(17), dotted(17), header(17), lists(17)}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(reading_of(text).substr(0, 6), "depth ") << reading_of(text);
  }
}

std::string children_toml(int n) {
  std::string out;
  for (int c = 1; c <= n; ++c) out += "[[children]]\nname = \"C" + std::to_string(c) + "\"\n";
  return out;
}

std::string deposits_toml(std::size_t n) {
  std::string list;
  for (std::size_t j = 0; j < n; ++j) list += (j == 0 ? "" : ",") + std::string("100");
  return "[[children]]\nname = \"Mira\"\nannual_deposits = [" + list + "]\n";
}

std::string cost_groups_toml(int n) {
  return "[[children]]\nname = \"Mira\"\n" + repeated("[[children.cost_groups]]\nyears = 1\n", n);
}

std::string scenarios_toml(int n) {
  std::string out = kChild;
  for (int s = 1; s <= n; ++s) out += "[[scenarios]]\nname = \"s" + std::to_string(s) + "\"\ninflation_rate = 3\n";
  return out;
}

std::string scenario_children_toml(int n) {
  return kChild + "[[scenarios]]\nname = \"s\"\n" + repeated("[[scenarios.children]]\nchild = 1\n", n);
}

TEST(PlanInputLimits, ListsHoldWhatTheRecordFilesHoldAndNoMore) {
  const struct {
    std::string text;
    std::string refusal;  // empty: read
  } cases[] = {
      {children_toml(7), ""},
      {children_toml(8), "children line 15, column 1: children[8]: at most 7 children, as many as the record files hold"},
      {deposits_toml(51), ""},
      {deposits_toml(52),
       "annual_deposits line 3, column 224: children[1].annual_deposits[52]: at most 51 deposits, one for each plan "
       "year of the record files"},
      {cost_groups_toml(4), ""},
      {cost_groups_toml(5), "cost_groups line 11, column 1: children[1].cost_groups[5]: at most 4 cost groups"},
      {scenarios_toml(100), ""},
      {scenarios_toml(101), "scenarios line 307, column 1: scenarios[101]: at most 100 scenarios"},
      {scenario_children_toml(7), ""},
      {scenario_children_toml(8),
       "children line 23, column 1: scenarios[1].children[8]: at most 7 children, as many as the record files hold"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 200));
    EXPECT_EQ(reading_of(c.text), c.refusal.empty() ? "read" : c.refusal);
  }
}

TEST(PlanInputLimits, AHugeListOrThousandsOfScenariosAreRefusedBeforeAnyWork) {
  // 200,000 deposits in one list, and 5,000 scenarios: the text is refused
  // at its value count or at the scenario after the hundredth.
  const std::string deposits = deposits_toml(200'000);
  std::string json_deposits = "{\"children\":[{\"name\":\"Mira\",\"annual_deposits\":[";
  for (int j = 0; j < 200'000; ++j) json_deposits += (j == 0 ? "" : ",") + std::string("100");
  json_deposits += "]}]}";
  EXPECT_EQ(reading_of(deposits).substr(0, 7), "values ") << reading_of(deposits).substr(0, 200);
  EXPECT_EQ(reading_of(json_deposits),
            "values children[1].annual_deposits[49996]: the text holds more than 50000 values, more than any plan");

  const zortest::TempDir temp;
  const struct {
    std::string file, text, message;
  } cases[] = {
      {"deposits.toml", deposits, "the text holds more than 50000 values"},
      {"deposits.json", json_deposits, "the text holds more than 50000 values"},
      {"scenarios.toml", scenarios_toml(5'000), "scenarios[101]: at most 100 scenarios"},
  };
  for (const auto& c : cases) {
    zortest::put_file(temp.file(c.file), c.text);
    for (const char* command : {"check", "compare"}) {
      const auto run = zorplan({command, temp.file(c.file), "--date", "2026-03-05"});
      EXPECT_EQ(run.exit_status, 1) << c.file << " " << command << " " << run.err.substr(0, 300);
      EXPECT_NE((run.out + run.err).find(c.message), std::string::npos) << run.err.substr(0, 300);
    }
  }
  // The most scenarios a plan may hold are checked and compared.
  zortest::put_file(temp.file("hundred.toml"), scenarios_toml(100));
  const auto compared = zorplan({"compare", temp.file("hundred.toml"), "--date", "2026-03-05", "--format", "csv"});
  EXPECT_EQ(compared.exit_status, 0) << compared.err;
  EXPECT_NE(compared.out.find("\r\n100,s100,"), std::string::npos);
}

TEST(PlanInputLimits, AKeyGivenTwiceInAJsonObjectIsRefusedByItsPath) {
  const struct {
    std::string text, refusal;
  } cases[] = {
      {R"({"children":[{"name":"Mira","name":"Tom"}]})",
       "refused: Name (children[1].name): the key \"name\" is given twice in one object"},
      {R"({"family":{"inflation_rate":3},"family":{"inflation_rate":5}})",
       "refused: family: the key \"family\" is given twice in one object"},
      {R"({"children":[{"name":"A"},{"name":"B","cost_groups":[{"years":1},{"years":2,"years":3}]}]})",
       "refused: School years (children[2].cost_groups[2].years): the key \"years\" is given twice in one object"},
      // The same key in two objects is no repetition.
      {R"({"children":[{"name":"A"},{"name":"B"}]})", "read"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(reading_of(c.text), c.refusal);
  }
}

TEST(PlanInputLimits, AByteOrderMarkBeforeThePlanIsNoPartOfIt) {
  const std::string bom = "\xEF\xBB\xBF";
  const std::string json = R"({"children":[{"name":"Mira","school_start_year":2035}]})";
  for (const std::string& text : {json, kChild}) {
    SCOPED_TRACE(text);
    const PlanDocument plain = read_plan_document_any(text);
    const PlanDocument marked = read_plan_document_any(bom + text);
    ASSERT_EQ(marked.children.size(), 1u);
    EXPECT_EQ(marked.children[0].name, plain.children[0].name);
    EXPECT_EQ(marked.children[0].school_start_year, std::optional<std::string>("2035"));
  }
  // zorplan reads a marked JSON file as JSON.
  const zortest::TempDir temp;
  zortest::put_file(temp.file("plan.json"), bom + json);
  const auto run = zorplan({"check", temp.file("plan.json"), "--date", "2026-03-05"});
  EXPECT_EQ(run.err.find("TOML"), std::string::npos) << run.err;
  EXPECT_NE(run.out.find("no school costs"), std::string::npos) << run.out << run.err;
}

}  // namespace
}  // namespace zor
