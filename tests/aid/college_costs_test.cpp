// Named colleges from the built-in College Scorecard file: the search, and
// three institutions' figures traced by hand from their CSV rows (columns
// UNITID, INSTNM, CITY, STABBR, CONTROL, PREDDEG, TUITIONFEE_IN,
// TUITIONFEE_OUT, COSTT4_A, NPT4_PUB, NPT4_PRIV, NPT41..45_PUB,
// NPT41..45_PRIV, ROOMBOARD_ON, ROOMBOARD_OFF, BOOKSUPPLY).

#include <gtest/gtest.h>

#include "aid/college_costs.h"

namespace zor::aid {
namespace {

const College& only(std::string_view text) {
  const std::vector<const College*> found = find_colleges(text, scorecard_colleges());
  EXPECT_EQ(found.size(), 1u) << text;
  static const College none;
  return found.empty() ? none : *found[0];
}

std::vector<std::optional<Dollars>> bands(const College& c) {
  std::vector<std::optional<Dollars>> out;
  for (const NetPriceBand& b : c.net_price_by_income) out.push_back(b.net_price);
  return out;
}

TEST(CollegeCosts, ThreeInstitutionsTracedFromTheirRows) {
  // 100858,Auburn University,Auburn,AL,1,3,11826,31986,32678,23258,,16701,
  // 19313,22379,24989,26836,,,,,,14596,14596,1200
  const std::vector<const College*> auburns = find_colleges("Auburn", scorecard_colleges());
  const College* main = nullptr;
  for (const College* c : auburns) {
    if (c->name == "Auburn University") main = c;
  }
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(main->city, "Auburn");
  EXPECT_EQ(main->state, "AL");
  EXPECT_EQ(main->tuition_in_state, 11826);
  EXPECT_EQ(main->tuition_out_of_state, 31986);
  EXPECT_EQ(main->cost_of_attendance, 32678);
  EXPECT_EQ(main->average_net_price, 23258);
  EXPECT_EQ(bands(*main), (std::vector<std::optional<Dollars>>{16701, 19313, 22379, 24989, 26836}));
  EXPECT_EQ(main->room_board_on_campus, 14596);
  EXPECT_EQ(main->room_board_off_campus, 14596);
  EXPECT_EQ(main->books_supplies, 1200);

  // 204796,Ohio State University-Main Campus,Columbus,OH,1,3,11936,35019,
  // 27817,18623,,7759,8932,14619,22494,26051,,,,,,13392,11952,1012
  const College& osu = only("ohio state university-main");
  EXPECT_EQ(osu.city, "Columbus");
  EXPECT_EQ(osu.tuition_in_state, 11936);
  EXPECT_EQ(osu.tuition_out_of_state, 35019);
  EXPECT_EQ(osu.cost_of_attendance, 27817);
  EXPECT_EQ(osu.average_net_price, 18623);
  EXPECT_EQ(bands(osu), (std::vector<std::optional<Dollars>>{7759, 8932, 14619, 22494, 26051}));
  EXPECT_EQ(osu.room_board_on_campus, 13392);
  EXPECT_EQ(osu.room_board_off_campus, 11952);
  EXPECT_EQ(osu.books_supplies, 1012);

  // A private college reports its net prices in the _PRIV columns:
  // 204501,Oberlin College,Oberlin,OH,2,3,60240,60240,79296,,34498,,,,,,
  // 13705,11869,18195,25723,44064,17854,9858,1908
  const College& oberlin = only("Oberlin College");
  EXPECT_EQ(oberlin.control, 2);
  EXPECT_EQ(oberlin.tuition_in_state, 60240);
  EXPECT_EQ(oberlin.tuition_out_of_state, 60240);
  EXPECT_EQ(oberlin.cost_of_attendance, 79296);
  EXPECT_EQ(oberlin.average_net_price, 34498);
  EXPECT_EQ(bands(oberlin), (std::vector<std::optional<Dollars>>{13705, 11869, 18195, 25723, 44064}));
  EXPECT_EQ(oberlin.room_board_on_campus, 17854);
  EXPECT_EQ(oberlin.room_board_off_campus, 9858);
  EXPECT_EQ(oberlin.books_supplies, 1908);
}

TEST(CollegeCosts, FindsByPartOfANameACityOrAState) {
  // Six names hold "ohio state" (counted in the CSV by hand), each of the
  // Ohio State University's campuses.
  const std::vector<const College*> ohio_state = find_colleges("OHIO STATE", scorecard_colleges());
  EXPECT_EQ(ohio_state.size(), 6u);
  for (const College* c : ohio_state) EXPECT_NE(c->name.find("Ohio State"), std::string::npos) << c->name;
  // By city: Gambier, Ohio has one college.
  EXPECT_EQ(only("gambier").name, "Kenyon College");
  // By state: the file has 8 institutions in Wyoming; a state's code finds
  // those only, not the names that hold the two letters.
  const std::vector<const College*> wyoming = find_colleges("wy", scorecard_colleges());
  EXPECT_EQ(wyoming.size(), 8u);
  for (const College* c : wyoming) EXPECT_EQ(c->state, "WY") << c->name;
  // Part of a name or city and a state: 17 names or cities hold
  // "springfield" in IL, MA, MO and OH; 5 of them are in Massachusetts
  // (counted in the CSV by hand), with or without the comma.
  EXPECT_EQ(find_colleges("springfield", scorecard_colleges()).size(), 17u);
  for (const char* text : {"Springfield, MA", "springfield ma"}) {
    const std::vector<const College*> in_ma = find_colleges(text, scorecard_colleges());
    EXPECT_EQ(in_ma.size(), 5u) << text;
    for (const College* c : in_ma) EXPECT_EQ(c->state, "MA") << c->name;
  }
  // A last word that is no state's code stays part of the name.
  EXPECT_EQ(only("ohio state university-main").state, "OH");
  EXPECT_TRUE(find_colleges("", scorecard_colleges()).empty());
  EXPECT_TRUE(find_colleges("no such college anywhere", scorecard_colleges()).empty());
}

}  // namespace
}  // namespace zor::aid
