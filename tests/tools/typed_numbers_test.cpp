// Numbers typed as people type them, as text in a TOML plan file and in a
// JSON plan: the value each is read as, or its refusal naming the field by
// its form label and path, with the line and column in TOML.

#include <gtest/gtest.h>

#include <cstdio>
#include <map>

#include "input/plan.h"
#include "planfile/plan_document.h"
#include "support/typed_numbers.h"

namespace zortest {
namespace {

using zor::PlanDocument;
using zor::PlanFileError;

// The plan of typed_number_plan as a TOML text.
std::string typed_number_toml(const std::string& field, const std::string& typed) {
  std::string quoted = "\"";
  for (const char c : typed) {
    if (static_cast<unsigned char>(c) < 32) {
      char code[8];
      std::snprintf(code, sizeof code, "\\u%04X", static_cast<unsigned>(c));
      quoted += code;
    } else {
      quoted += c;
    }
  }
  quoted += "\"";
  const auto at = [&](const char* name, const char* plain) { return field == name ? quoted : std::string(plain); };
  return "[family]\n"
         "inflation_rate = " + at(kTypedRate, "5") + "\n"
         "[[children]]\n"
         "name = \"Mira\"\n"
         "school_start_year = 2031\n"
         "annual_deposits = [" + at(kTypedDeposit, "1000") + ", 1000]\n"
         "[[children.cost_groups]]\n"
         "present_cost = " + at(kTypedCost, "9000") + "\n"
         "years = " + at(kTypedYears, "4") + "\n";
}

double value_at(const PlanDocument& document, const std::string& field) {
  if (field == kTypedRate) return document.family.inflation_rate.value_or(-999);
  if (field == kTypedCost) return document.children.at(0).cost_groups[0].present_cost;
  if (field == kTypedYears) return document.children.at(0).cost_groups[0].years;
  return document.children.at(0).annual_deposits.at(0);
}

// The field's name on the workbench's form.
const std::map<std::string, std::string> kFormLabels = {
    {kTypedRate, "Yearly rise in school costs"},
    {kTypedCost, "Cost of a school year today"},
    {kTypedYears, "School years"},
    {kTypedDeposit, "Deposit of plan year 1"},
};

// Where the typed text's opening quote stands in the TOML text, from 1:
// the first quote outside the child's name.
zor::SourcePlace place_of_typed(const std::string& toml) {
  int line = 1;
  std::size_t line_start = 0;
  for (std::size_t i = 0; i < toml.size(); ++i) {
    if (toml[i] == '\n') {
      ++line;
      line_start = i + 1;
    } else if (toml[i] == '"' && toml.compare(line_start, 4, "name") != 0) {
      return {line, static_cast<int>(i - line_start) + 1};
    }
  }
  return {};
}

// Reads the text, resolves and encodes it; the document, or the message it
// is refused with (the reader's or the encoder's).
struct Reading {
  std::optional<PlanDocument> document;
  std::optional<PlanFileError> read_error;
  std::string encode_error;
};

template <class Read>
Reading read_and_encode(Read&& read) {
  Reading r;
  try {
    r.document = read();
    zor::encode_plan(zor::resolve_plan(*r.document, {2026, 3, 5}));
  } catch (const PlanFileError& e) {
    r.document.reset();
    r.read_error = e;
  } catch (const zor::PlanError& e) {
    r.document.reset();
    r.encode_error = e.what();
  }
  return r;
}

void expect_case(const TypedNumberCase& c, const Reading& r, bool with_place, const std::string& toml) {
  if (c.value) {
    ASSERT_TRUE(r.document) << (r.read_error ? r.read_error->what() : r.encode_error);
    EXPECT_EQ(value_at(*r.document, c.field), *c.value);
    return;
  }
  if (c.by_encoder) {
    ASSERT_FALSE(r.read_error) << r.read_error->what();
    EXPECT_TRUE(r.encode_error.ends_with(c.refusal)) << r.encode_error;
    return;
  }
  ASSERT_TRUE(r.read_error) << "read, not refused; encoder: " << r.encode_error;
  const PlanFileError& e = *r.read_error;
  EXPECT_EQ(e.path(), c.field);
  EXPECT_EQ(e.reason(), c.refusal);
  std::string where;
  if (with_place) {
    const zor::SourcePlace place = place_of_typed(toml);
    EXPECT_EQ(e.line(), place.line);
    EXPECT_EQ(e.column(), place.column);
    where = "line " + std::to_string(place.line) + ", column " + std::to_string(place.column) + ": ";
  } else {
    EXPECT_EQ(e.line(), 0);
  }
  EXPECT_EQ(std::string(e.what()), where + kFormLabels.at(c.field) + " (" + c.field + "): " + c.refusal);
}

TEST(TypedNumbers, EachTypedTextReadsAsItsValueOrIsRefusedInWordsInTomlAndJson) {
  for (const TypedNumberCase& c : typed_number_cases()) {
    SCOPED_TRACE(c.field + " = \"" + c.typed + "\"");
    const std::string toml = typed_number_toml(c.field, c.typed);
    {
      SCOPED_TRACE("TOML:\n" + toml);
      expect_case(c, read_and_encode([&] { return zor::read_plan_document(toml); }), true, toml);
    }
    const std::string json = typed_number_plan(c.field, c.typed).dump();
    {
      SCOPED_TRACE("JSON: " + json);
      expect_case(c, read_and_encode([&] { return zor::read_plan_document_json(json); }), false, toml);
    }
  }
}

// A number value is read as before: no sign, no separator, no word about
// what a text would have been refused for. 25.850 written as a TOML number
// is the number 25.85; a cost below 0 is refused whether typed or written.
TEST(TypedNumbers, NumberValuesAreReadAsNumbers) {
  const PlanDocument toml = zor::read_plan_document(
      "[family]\ninflation_rate = 5\n[[children]]\n[[children.cost_groups]]\npresent_cost = 25.850\nyears = 4\n");
  EXPECT_EQ(toml.family.inflation_rate, 5.0);
  EXPECT_EQ(toml.children.at(0).cost_groups[0].present_cost, 25.85);
  EXPECT_TRUE(toml.notes.empty());
  try {
    zor::read_plan_document("[[children]]\n[[children.cost_groups]]\npresent_cost = -0.5\n");
    ADD_FAILURE() << "a cost below 0 was read";
  } catch (const PlanFileError& e) {
    EXPECT_STREQ(e.what(),
                 "line 3, column 16: Cost of a school year today (children[1].cost_groups[1].present_cost): a cost "
                 "cannot be below 0, found -0.5");
  }
  // A gift or a deposit below 0 is not a cost: it is read.
  const PlanDocument gifts = zor::read_plan_document(
      "[[children]]\nannual_deposits = [-100]\n[[children.cost_groups]]\ngifts_grants = -100\n");
  EXPECT_EQ(gifts.children.at(0).cost_groups[0].gifts_grants, -100);
  EXPECT_EQ(gifts.children.at(0).annual_deposits.at(0), -100);
}

}  // namespace
}  // namespace zortest
