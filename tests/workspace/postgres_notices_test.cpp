// The servers' notices as words on the database's channel: what one server
// sends another reads back whole, and what another program sends on the
// channel is not taken for a notice.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "workspace/postgres_notices.h"

namespace {

using zor::workspace::FamilyNotice;
using zor::workspace::pg::notice_of;
using zor::workspace::pg::notice_payload;

TEST(Notices, WhatOneServerSendsAnotherReadsBackWhole) {
  const std::vector<FamilyNotice> notices = {
      {12, "saved", 7, {3, 41}},
      {9007199254740993, "deleted", 0, {}},  // beyond a double's exact integers
      {1, "renamed", 2, {5}},
  };
  for (const FamilyNotice& sent : notices) {
    const auto heard = notice_of(notice_payload("a1b2c3", sent));
    ASSERT_TRUE(heard.has_value()) << notice_payload("a1b2c3", sent);
    EXPECT_EQ(heard->first, "a1b2c3");
    EXPECT_EQ(heard->second.family_id, sent.family_id);
    EXPECT_EQ(heard->second.change, sent.change);
    EXPECT_EQ(heard->second.revision, sent.revision);
    EXPECT_EQ(heard->second.audience, sent.audience);
  }
  EXPECT_EQ(notice_payload("o", FamilyNotice{4, "saved", 2, {}}), "o 4 2 saved -");
}

TEST(Notices, AnotherProgramsWordsAreNoNotice) {
  for (const std::string payload : {"", "hello", "o 4 2 saved", "o 4 2 saved - more", "o x 2 saved -",
                                    "o 4 2.5 saved -", "o 4 2 saved 3,", "o 4 2 saved ,3", "o 4 2 saved 3,x",
                                    " 4 2 saved -", "o 4 2  -", "o 4 2 saved"}) {
    EXPECT_FALSE(notice_of(payload).has_value()) << '"' << payload << '"';
  }
}

}  // namespace
