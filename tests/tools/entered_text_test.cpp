// The one rule for text a person enters beside a plan (a family's name and
// notes, the planner's and firm's names): well-formed UTF-8 whose characters
// code page 437 has, no control characters in a name, only tabs and line
// ends in notes; each refusal names the kind of text and where it fails.

#include "textcodes/entered_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using zor::EnteredText;

TEST(EnteredText, TheRuleForNamesAndNotes) {
  const std::string not_in_page =
      "\"\u20ac\" (U+20AC), which the record files' code page 437 does not have";
  const struct {
    std::string text;
    EnteredText kind;
    std::string refusal;  // empty: taken
  } cases[] = {
      {"Caf\u00e9 \u00bd", EnteredText::name, ""},  // both are letters of the code page
      {"", EnteredText::name, ""},
      {"Caf\xe9", EnteredText::name, "the name is not UTF-8 (byte 0xE9 at byte 4)"},
      {"Caf\xe9 and more", EnteredText::name, "the name is not UTF-8 (byte 0xE9 at byte 4)"},
      {"\xc0\xaf", EnteredText::name, "the name is not UTF-8 (byte 0xC0 at byte 1)"},      // "/" overlong
      {"a\xed\xa0\x80", EnteredText::name, "the name is not UTF-8 (byte 0xED at byte 2)"},  // a surrogate
      {"Ann\xe2\x82", EnteredText::name, "the name is not UTF-8 (byte 0xE2 at byte 4)"},    // cut short
      {std::string("A\0B", 3), EnteredText::name, "the name holds the control character U+0000"},
      {"A\rB", EnteredText::name, "the name holds the control character U+000D"},
      {"A\tB", EnteredText::name, "the name holds the control character U+0009"},
      {"A\x7f", EnteredText::name, "the name holds the control character U+007F"},
      {"A\u0085", EnteredText::name, "the name holds the control character U+0085"},
      {"Cost \u20ac", EnteredText::name, "the name holds " + not_in_page},
      {"first\r\n\tsecond\n", EnteredText::notes, ""},
      {"bell\a", EnteredText::notes, "the notes hold the control character U+0007 (tabs and line ends are kept)"},
      {"\xff", EnteredText::notes, "the notes are not UTF-8 (byte 0xFF at byte 1)"},
      {"paid \u20ac", EnteredText::notes, "the notes hold " + not_in_page},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(zor::entered_text_refusal(c.text, c.kind), c.refusal) << c.text;
  }
}

TEST(EnteredText, ARefusalThrowsNamingTheField) {
  try {
    zor::check_entered_text("--planner", "Ann\x1b[2J", EnteredText::name);
    FAIL() << "taken";
  } catch (const zor::EnteredTextError& e) {
    EXPECT_EQ(e.field(), "--planner");
    EXPECT_EQ(e.reason(), "the name holds the control character U+001B");
    EXPECT_STREQ(e.what(), "--planner: the name holds the control character U+001B");
  }
  EXPECT_NO_THROW(zor::check_entered_text("notes", "two\nlines", EnteredText::notes));
}

TEST(EnteredText, Utf8IsWellFormedOnlyAndAByteOrderMarkIsPassedOver) {
  EXPECT_TRUE(zor::is_utf8("Zo\u00eb \U0001F600"));
  EXPECT_FALSE(zor::is_utf8("\xe0\x80\xaf"));          // overlong
  EXPECT_FALSE(zor::is_utf8("\xf4\x90\x80\x80"));      // past U+10FFFF
  EXPECT_FALSE(zor::is_utf8("\xed\xbf\xbf"));          // a surrogate
  EXPECT_EQ(zor::without_byte_order_mark("\xEF\xBB\xBF{}"), "{}");
  EXPECT_EQ(zor::without_byte_order_mark("\xEF\xBB{}"), "\xEF\xBB{}");
}

}  // namespace
