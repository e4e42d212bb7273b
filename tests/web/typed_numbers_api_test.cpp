// Numbers typed as people type them, sent to the server as text in a plan
// (as the page sends what was typed): a text read as a number gives the
// same answer as the number itself; a refused text is the plan's one error,
// at its field, in the same words as the plan file reader's.

#include <gtest/gtest.h>

#include "api_calls.h"
#include "support/typed_numbers.h"

namespace zortest {
namespace {

class TypedNumbersApi : public ::testing::Test {
 protected:
  void SetUp() override {
    server = std::make_unique<WebServerProcess>(
        std::vector<std::string>{"--workspace", dir.file("ws.sqlite"), "--date", "2026-03-05"});
    ASSERT_TRUE(server->started()) << server->error_output();
    client = server->client();
  }

  Answer post(const std::string& path, const Json& plan) {
    return answer_of(client->Post(path, plan.dump(), "application/json"));
  }

  TempDir dir;
  std::unique_ptr<WebServerProcess> server;
  std::unique_ptr<httplib::Client> client;
};

TEST_F(TypedNumbersApi, ATypedTextGivesTheAnswerOfItsValueOrItsFieldsError) {
  for (const TypedNumberCase& c : typed_number_cases()) {
    SCOPED_TRACE(c.field + " = \"" + c.typed + "\"");
    const Json typed = typed_number_plan(c.field, c.typed);
    const Answer checked = post("/api/check", typed);
    ASSERT_EQ(checked.status, 200) << checked.shown();
    if (c.value) {
      EXPECT_EQ(checked.body["errors"], Json::array());
      const Answer summary = post("/api/summary", typed);
      const Json value = c.field == kTypedYears ? Json(static_cast<int>(*c.value)) : Json(*c.value);
      const Answer of_value = post("/api/summary", typed_number_plan(c.field, value));
      ASSERT_EQ(summary.status, 200) << summary.shown();
      EXPECT_EQ(summary.body, of_value.body);
      continue;
    }
    ASSERT_EQ(checked.body["errors"].size(), 1u) << checked.shown();
    const Json& error = checked.body["errors"][0];
    EXPECT_EQ(error["path"], c.field);
    const std::string message = error["message"];
    if (c.by_encoder) {
      EXPECT_EQ(error["kind"], "does-not-fit");
      EXPECT_TRUE(message.ends_with(c.refusal)) << message;
    } else {
      EXPECT_EQ(error["kind"], "unreadable");
      EXPECT_EQ(message, c.field + ": " + c.refusal);
    }
    // Nor does the server answer for such a plan: it gives the same error.
    const Answer summary = post("/api/summary", typed);
    EXPECT_EQ(summary.status, 422);
    EXPECT_EQ(summary.body["errors"], checked.body["errors"]) << summary.shown();
  }
}

}  // namespace
}  // namespace zortest
