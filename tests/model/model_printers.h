/*
 * Gives GoogleTest a readable text for each listener event and for a pending transfer, so that a
 * failed comparison of event lists shows named amounts instead of raw bytes. The PrintTo overloads
 * sit in the namespace of the types they print, because GoogleTest finds them by
 * argument-dependent lookup.
 */
#pragma once

// Readable test failure output for the simulation's listener calls.

#include <ostream>

#include "support/recording_listener.h"

namespace zor {

inline const char* kind_name(TransferKind kind) { return kind == TransferKind::parental ? "parental" : "student"; }

// Amounts follow the struct's field order. The plus signs are fixed text, so a deposit of -50
// prints as "+-50".
inline void PrintTo(const YearRow& r, std::ostream* out) {
  *out << "row(child " << r.child << ", plan year " << r.plan_year << ", " << r.calendar_year << ": parental "
       << r.parental_start << " +" << r.parental_net_growth << " +" << r.annual_deposit << ", student "
       << r.student_start << " +" << r.student_net_growth << " +" << r.student_account_deposits << ", withdrawal "
       << r.withdrawal << ", ending " << r.fund_ending_balance << ")";
}

inline void PrintTo(const YearEnd& e, std::ostream* out) {
  *out << "year_end(child " << e.child << ", plan year " << e.plan_year << ")";
}

inline void PrintTo(const BeforeTransfer& b, std::ostream* out) {
  *out << "before_transfer(child " << b.child << ", " << kind_name(b.kind) << ")";
}

inline void PrintTo(const TransferLine& t, std::ostream* out) {
  *out << "transfer(" << kind_name(t.kind) << ", " << t.calendar_year << ", to child " << t.to_child << ", "
       << t.amount << ", remaining " << t.remaining_fund_ending_balance << ")";
}

// Steps of the summary carry child 0, and steps without a plan year carry year 0.
inline void PrintTo(const ModelStep& s, std::ostream* out) {
  *out << s.step << "(child " << s.child << ", year " << s.year << ")";
}

// Not an event: this serves comparisons of the pending transfers kept in the simulation state.
inline void PrintTo(const PendingTransfer& p, std::ostream* out) {
  *out << "pending(child " << p.child << ", plan year " << p.plan_year << ", " << p.amount << ")";
}

}  // namespace zor
