/*
 * Holds the tables of choice letters against the functions the model decides with: a letter's yes
 * flag must equal the function's answer. A letter outside the tables must get the choice's other
 * meaning.
 */
#include "model/choices.h"

#include <gtest/gtest.h>

namespace zor {
namespace {

// Each letter's yes to its question is what the model does with it.
TEST(Choices, EachLettersYesIsWhatTheModelDoesWithIt) {
  for (const ChoiceLetter& l : kFallSpringChoice.letters) EXPECT_EQ(l.yes, splits_school_years(l.letter)) << l.letter;
  for (const ChoiceLetter& l : kDepositsToStudentChoice.letters) {
    EXPECT_EQ(l.yes, deposits_move_to_student(l.letter)) << l.letter;
    // Both functions must agree for the listed letters; they part only for a letter such as 'X',
    // tested below.
    EXPECT_EQ(l.yes, counts_moved_deposits(l.letter)) << l.letter;
  }
  for (const ChoiceLetter& l : kFirstWithdrawalChoice.letters) {
    EXPECT_EQ(l.yes, student_account_pays_first(l.letter)) << l.letter;
  }
  for (const ChoiceLetter& l : kRolloverChoice.letters) {
    // The letter is settled first, since takes_rollover is given the settled choice here, not the
    // raw letter.
    EXPECT_EQ(l.yes, takes_rollover(settled_rollover_choice(l.letter))) << l.letter;
  }
}

TEST(Choices, AnotherLetterIsNoneOfTheLettersAndHasTheOtherMeaning) {
  for (const ChoiceMeanings* choice : kChoices) {
    EXPECT_FALSE(choice->is_letter('X')) << choice->key;
    EXPECT_EQ(choice->meaning_of('X'), choice->other) << choice->key;
    for (const ChoiceLetter& l : choice->letters) {
      EXPECT_TRUE(choice->is_letter(l.letter)) << choice->key;
      EXPECT_EQ(choice->meaning_of(l.letter), l.meaning) << choice->key;
    }
  }
  // "X" moves the deposits, as "Y" does, but counts them nowhere.
  EXPECT_TRUE(deposits_move_to_student('X'));
  EXPECT_FALSE(counts_moved_deposits('X'));
  EXPECT_NE(kDepositsToStudentChoice.other.find("counts them neither"), std::string_view::npos);
}

}  // namespace
}  // namespace zor
