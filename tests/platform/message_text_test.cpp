#include "platform/message_text.h"

#include <gtest/gtest.h>

#include <string>

namespace zor {
namespace {

TEST(EscapeControlBytes, ControlCodesAreShownNeverSent) {
  const struct {
    std::string text, shown;
  } cases[] = {
      {"zor.mst: cannot create: Permission denied", "zor.mst: cannot create: Permission denied"},
      // A child's name that would clear the screen and set the window title.
      {"IVO\x1b[2J\x1b]0;owned\x07", "IVO\\x1b[2J\\x1b]0;owned\\x07"},
      {std::string("a\0b", 3), "a\\x00b"},
      {"tab\tline\nreturn\rdelete\x7f", "tab\\x09line\\x0areturn\\x0ddelete\\x7f"},
      // A backslash is doubled, so that the escaped form stays unambiguous.
      {"C:\\x1b", "C:\\\\x1b"},
      // UTF-8 letters stand as they are; a lone high byte (a code page 437
      // letter of a plan) and broken or overlong forms are shown.
      {"Jos\xc3\xa9 Zo\xc3\xab \xe2\x82\xac \xf0\x9f\x99\x82", "Jos\xc3\xa9 Zo\xc3\xab \xe2\x82\xac \xf0\x9f\x99\x82"},
      {"Jos\x82", "Jos\\x82"},
      {"\x8e" "ZOE", "\\x8eZOE"},
      {"\xc3", "\\xc3"},
      {"\xc0\xaf", "\\xc0\\xaf"},
      {"\xed\xa0\x80", "\\xed\\xa0\\x80"},
      {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
      // The control codes 128 to 159, written in UTF-8 or as raw bytes (CSI).
      {"\xc2\x9b" "2J", "\\xc2\\x9b2J"},
      {"\x9b" "2J", "\\x9b2J"},
      {"\xc2\xa0", "\xc2\xa0"},
  };
  for (const auto& c : cases) EXPECT_EQ(escape_control_bytes(c.text), c.shown) << c.shown;
}

}  // namespace
}  // namespace zor
