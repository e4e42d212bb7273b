#pragma once

// What each one-character choice means, stated once. A choice is compared
// with one exact upper-case letter; every other character takes the meaning
// its rule gives it.

#include <span>
#include <string_view>

namespace zor {

// A choice's letters in words, for a person: the plan checks' warnings, the
// answers' texts and the page read them here.
struct ChoiceLetter {
  char letter;
  std::string_view meaning;
  // The letter answers yes to the choice's question as the plan form asks
  // it (the field's label: "Receive what is left in the previous child's
  // accounts", "Pay school costs from the student account first", ...).
  bool yes;
};

struct ChoiceMeanings {
  std::string_view key;                 // the plan file's key
  std::span<const ChoiceLetter> letters;  // the letters a person writes
  // What another printable letter does, said after it ("\"X\" is neither
  // \"Y\" nor \"N\": ...").
  std::string_view other;
  // The letter's meaning; another letter's is `other`.
  std::string_view meaning_of(char letter) const {
    for (const ChoiceLetter& l : letters) {
      if (l.letter == letter) return l.meaning;
    }
    return other;
  }
  bool is_letter(char letter) const {
    for (const ChoiceLetter& l : letters) {
      if (l.letter == letter) return true;
    }
    return false;
  }
};

inline constexpr ChoiceLetter kFallSpringLetters[] = {
    {'Y', "each school year is paid half in the year it starts, half in the next", true},
    {'N', "each school year is paid in one calendar year", false},
};
inline constexpr ChoiceMeanings kFallSpringChoice{
    "fall_spring", kFallSpringLetters,
    " is read as \"Y\": the Fall/Spring adjustment is on; only \"N\" turns it off"};

inline constexpr ChoiceLetter kDepositsToStudentLetters[] = {
    {'Y', "the yearly deposits go to the student account, counted as planned parental contributions", true},
    {'N', "the yearly deposits go to the parental account", false},
};
inline constexpr ChoiceMeanings kDepositsToStudentChoice{
    "deposits_to_student", kDepositsToStudentLetters,
    " is neither \"Y\" nor \"N\": the report moves the deposits to the student account, as for \"Y\", "
    "but counts them neither in the planned parental contributions nor in the cash flow summary"};

inline constexpr ChoiceLetter kFirstWithdrawalLetters[] = {
    {'Y', "school costs are paid from the parental account first", false},
    {'N', "school costs are paid from the student account first", true},
};
inline constexpr ChoiceMeanings kFirstWithdrawalChoice{
    "first_withdrawal_account", kFirstWithdrawalLetters,
    " is neither \"Y\" nor \"N\": the report pays the costs first from the parental account, as for "
    "\"Y\", but its assumption line names the child's account"};

inline constexpr ChoiceLetter kRolloverLetters[] = {
    {'B', "takes what is left in the previous child's accounts", true},
    {'P', "takes what is left in the previous child's accounts", true},
    {'Y', "takes what is left in the previous child's accounts (read as \"B\")", true},
    {'N', "takes nothing from the previous child's accounts", false},
};
inline constexpr ChoiceMeanings kRolloverChoice{
    "rollover_choice", kRolloverLetters,
    " means no rollover; only \"P\", \"B\" and \"Y\" roll the previous child's accounts over"};

inline constexpr const ChoiceMeanings* kChoices[] = {&kFallSpringChoice, &kDepositsToStudentChoice,
                                                      &kFirstWithdrawalChoice, &kRolloverChoice};

// The Fall/Spring adjustment (a run setting, settled to "Y" or "N"): any
// value but "N" splits each school year over two calendar years and adds the
// half-year tail.
inline bool splits_school_years(char fall_spring) { return fall_spring != 'N'; }

// Deposits to student account: for any choice but "N" the projection moves
// the scheduled deposits to the student side, counted with the gifts/grants.
inline bool deposits_move_to_student(char deposits_to_student) { return deposits_to_student != 'N'; }
// Only "Y" counts the moved deposits as planned parental contributions and
// shows them in the pre-school rows and the cash flow figures; only "N"
// counts the scheduled (annual) deposits. Any other choice counts neither.
inline bool counts_moved_deposits(char deposits_to_student) { return deposits_to_student == 'Y'; }
inline bool counts_annual_deposits(char deposits_to_student) { return deposits_to_student == 'N'; }

// First withdrawal account: "N" lets the Student Account pay first, any
// other choice the Parental Account.
inline bool student_account_pays_first(char first_withdrawal_account) { return first_withdrawal_account == 'N'; }
// The funding account table names the Parental account only for "Y" (and
// the child's account for any other choice, "N" or not).
inline bool named_parental_first(char first_withdrawal_account) { return first_withdrawal_account == 'Y'; }

// Rollover choice of the receiving child: "P" and "B" take what the
// previous child leaves; the report preparation has turned "Y" into "B".
inline bool takes_rollover(char rollover_choice) { return rollover_choice == 'P' || rollover_choice == 'B'; }
inline char settled_rollover_choice(char rollover_choice) { return rollover_choice == 'Y' ? 'B' : rollover_choice; }

}  // namespace zor
