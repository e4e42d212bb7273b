#pragma once

// What each one-character choice means, stated once. A choice is compared
// with one exact upper-case letter; every other character takes the meaning
// its rule gives it.

namespace zor {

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
