/*
 * Pins down the readers that turn one setting's text into a date, number, chance, mode or choice.
 * Refused texts run through a table whose loop catches the SettingError and compares its setting,
 * reason and full message. Accepted texts are then checked at the ends of their ranges, and last
 * the wording that joins names into a list.
 */
#include "app/settings.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

namespace zor::app {
namespace {

// A reader given a text it refuses: the setting it names and what it says.
struct Refusal {
  // Holds the call back until the loop runs it inside its try block; the value read is dropped, as
  // only the exception matters.
  std::function<void()> read;
  std::string setting;
  // Leaves out the setting's name, which the exception puts in front only in its full message.
  std::string reason;
};

// Numbers must be plain digits throughout: "1e3" is refused although 1000 is in range, and so are
// " 1" and "2030x". The seed 18446744073709551616 is one past the 64-bit maximum and must be
// refused, not wrapped to 0. A target of "90" without its sign counts as 90, not as 0.9.
TEST(Settings, ATextASettingDoesNotTakeIsNamedWithWhatItTakes) {
  const Refusal cases[] = {
      {[] { date_setting("2026-02-30"); }, "date", "an existing date YYYY-MM-DD, not \"2026-02-30\""},
      {[] { date_setting("2026-3-05"); }, "date", "an existing date YYYY-MM-DD, not \"2026-3-05\""},
      {[] { date_setting(""); }, "date", "an existing date YYYY-MM-DD, not \"\""},
      {[] { paths_setting("0"); }, "paths", "a whole number from 1 to 100000000, not \"0\""},
      {[] { paths_setting("100000001"); }, "paths", "a whole number from 1 to 100000000, not \"100000001\""},
      {[] { paths_setting("11", 10); }, "paths", "a whole number from 1 to 10, not \"11\""},
      {[] { paths_setting("1e3"); }, "paths", "a whole number from 1 to 100000000, not \"1e3\""},
      {[] { seed_setting("-1"); }, "seed", "a whole number from 0 to 18446744073709551615, not \"-1\""},
      {[] { seed_setting("18446744073709551616"); }, "seed",
       "a whole number from 0 to 18446744073709551615, not \"18446744073709551616\""},
      {[] { child_setting("8"); }, "child", "a whole number from 1 to 7, not \"8\""},
      {[] { child_setting(" 1"); }, "child", "a whole number from 1 to 7, not \" 1\""},
      {[] { year_setting("from", "0"); }, "from", "a whole number from 1 to 9999, not \"0\""},
      {[] { year_setting("to", "2030x"); }, "to", "a whole number from 1 to 9999, not \"2030x\""},
      {[] { whole_setting("jobs", "", 1, 256); }, "jobs", "a whole number from 1 to 256, not \"\""},
      {[] { target_setting("1"); }, "target", "a chance above 0 and below 1, such as 0.9 (or 90%), not \"1\""},
      {[] { target_setting("90"); }, "target", "a chance above 0 and below 1, such as 0.9 (or 90%), not \"90\""},
      {[] { target_setting("0%"); }, "target", "a chance above 0 and below 1, such as 0.9 (or 90%), not \"0%\""},
      {[] { target_setting("%"); }, "target", "a chance above 0 and below 1, such as 0.9 (or 90%), not \"%\""},
      {[] { target_setting("0.9%%"); }, "target",
       "a chance above 0 and below 1, such as 0.9 (or 90%), not \"0.9%%\""},
      {[] { mode_setting("Lognormal"); }, "mode", "lognormal or historical, not \"Lognormal\""},
      {[] { yes_no_setting("solve_deposits", "yes"); }, "solve_deposits", "true or false, not \"yes\""},
      {[] { choice_setting("format", "xml", {"text", "json", "csv"}); }, "format", "text, json or csv, not \"xml\""},
  };
  for (const Refusal& c : cases) {
    try {
      c.read();
      // Says which refusal was expected, since no exception exists to print.
      ADD_FAILURE() << c.setting << ": taken, expected: " << c.reason;
    } catch (const SettingError& e) {
      EXPECT_EQ(e.setting(), c.setting);
      EXPECT_EQ(e.reason(), c.reason);
      // The full message is built from both parts, for example "child: a whole number from 1 to 7,
      // not "8"".
      EXPECT_EQ(std::string(e.what()), c.setting + ": " + c.reason);
    }
  }
}

// Both ends of a range belong to it: 1 and 100000000 paths are taken, while 0 and 100000001 are
// refused above.
TEST(Settings, TheValuesTakenAtTheLimits) {
  // 2024 is a leap year, so this day exists, unlike 2026-02-30.
  EXPECT_EQ(date_setting("2024-02-29"), (CalendarDate{2024, 2, 29}));
  EXPECT_EQ(paths_setting("1"), 1u);
  EXPECT_EQ(paths_setting("100000000"), 100000000u);
  EXPECT_EQ(seed_setting("18446744073709551615"), UINT64_MAX);
  EXPECT_EQ(child_setting("7"), 7);
  EXPECT_EQ(year_setting("from", "9999"), 9999);
  // The range comes from the caller: zero is taken here because the lower bound passed is 0, while
  // jobs above starts at 1.
  EXPECT_EQ(whole_setting("threads", "0", 0, 256), 0);
  // A chance as a fraction or in percent with its sign.
  EXPECT_EQ(target_setting("0.9"), 0.9);
  // Compared exactly, so "90%" and "0.9" must give the same double.
  EXPECT_EQ(target_setting("90%"), 0.9);
  EXPECT_EQ(target_setting("0.5%"), 0.005);
  EXPECT_EQ(mode_setting("historical"), risk::MarketMode::historical);
  EXPECT_EQ(mode_setting("lognormal"), risk::MarketMode::lognormal);
  EXPECT_TRUE(yes_no_setting("solve_deposits", "true"));
  EXPECT_FALSE(yes_no_setting("solve_deposits", "false"));
  // The match is the second name offered, so returning the first one regardless would fail.
  EXPECT_EQ(choice_setting("paper", "a4", {"letter", "a4"}), "a4");
}

// Commas separate all but the last two names, which "or" joins without a comma. Refusals of a
// choice use the same wording, as in "text, json or csv".
TEST(Settings, NamesAreListedAsASentenceSaysThem) {
  EXPECT_EQ(listed({"csv"}), "csv");
  EXPECT_EQ(listed({"csv", "json"}), "csv or json");
  EXPECT_EQ(listed({"text", "json", "csv"}), "text, json or csv");
}

}  // namespace
}  // namespace zor::app
