#pragma once

#include <cstdint>

#include "model/child_plan_tables.h"

namespace zor {

// One simulated year, as the funding account table prints it.
struct YearRow {
  int child = 0;
  std::int16_t plan_year = 0;
  std::int16_t calendar_year = 0;
  float parental_start = 0;          // balance at the start of the year
  float parental_net_growth = 0;
  float annual_deposit = 0;
  float student_start = 0;
  float student_net_growth = 0;
  float student_account_deposits = 0;
  float withdrawal = 0;              // the year's future costs
  float fund_ending_balance = 0;

  bool operator==(const YearRow&) const = default;
};

enum class TransferKind { parental, student };

// One transfer of the rollover to the next child.
struct TransferLine {
  TransferKind kind = TransferKind::parental;
  std::int16_t calendar_year = 0;   // of the giving child's last simulated year
  int to_child = 0;                 // c + 1
  float amount = 0;
  float remaining_fund_ending_balance = 0;

  bool operator==(const TransferLine&) const = default;
};

// What the funding account simulation tells its listener (the funding
// account table, or a recorder in tests and exports), in this order. Each
// call does nothing unless the listener says otherwise.
class SimulationListener {
 public:
  virtual ~SimulationListener() = default;
  // After the year's fund ending balance is known.
  virtual void year_row(const YearRow& row) { static_cast<void>(row); }
  // After the year's withdrawal and the yearly accumulation.
  virtual void year_end(int child, std::int16_t plan_year) {
    static_cast<void>(child);
    static_cast<void>(plan_year);
  }
  // Before each of the two transfer steps of the rollover (after the undo
  // of a transfer this child received).
  virtual void before_transfer(int child, TransferKind kind) {
    static_cast<void>(child);
    static_cast<void>(kind);
  }
  // A transfer made.
  virtual void transfer(const TransferLine& line) { static_cast<void>(line); }
};

// The balances of the two funding accounts.
struct FundingAccounts {
  float parental = 0;
  float student = 0;

  bool operator==(const FundingAccounts&) const = default;
};

// What one plan year of the two accounts gives besides their balances.
struct AccountYear {
  float parental_net_growth = 0;
  float student_net_growth = 0;
  float fund_ending_balance = 0;
};

// Names the amount being stored, for the message of an overflow; nullptr
// while nothing of the model is being stored.
struct StoreSite {
  const char* field = nullptr;
};

// One plan year of the two funding accounts at the year's rates (percent):
// growth credited on the starting balances only, then the year's deposits,
// which earn nothing in their own year; the fund ending balance is what both
// accounts hold after the year's cost. Leaves the balances after the
// deposits, before the withdrawal.
AccountYear account_year(FundingAccounts& accounts, float parental_rate, float student_rate, float annual_deposit,
                         float student_account_deposits, float cost, StoreSite& site);

// The ordered withdrawal of the year's cost: the first account pays what it
// can, the other the rest; neither stays below 0. What neither can pay is
// no debt: it shows only as the year's shortage.
void withdraw(FundingAccounts& accounts, bool student_first, float cost, StoreSite& site);

// The last plan year child c's simulation covers: first school year +
// school years (which includes the half-year tail), one less with the
// Fall/Spring adjustment "N"; 0 when there is none. Uses the values as the
// report-pass adjustments left them.
std::int16_t last_simulated_plan_year(const ChildPlanTables& tables, int c, char fall_spring);

// Runs child c's funding accounts through its plan years (growth, deposits,
// withdrawal, shortages, the yearly accumulation of the alternatives),
// calling the listener at each year's row and each year's end. Leaves the
// final balances, the planned parental contributions and the last simulated
// plan year in tables.simulation and in the child's own entries. Call it
// after the report-pass adjustments. An overflow names the child and what
// was being stored.
void simulate_child(ChildPlanTables& tables, int c, char fall_spring, SimulationListener& listener);

// The rollover of child c to child c + 1, right after child c's simulation:
// the undo of the parental transfer child c received, the parental transfer,
// the undo of the student transfer child c received, the student transfer;
// the listener hears before_transfer before each transfer step and transfer
// for each transfer made. A transfer does not lower child c's final
// balances. A child that simulated no plan year transfers into plan year
// 0, where the transfer is undone after the next child's simulation like
// any other. The caller then runs alternatives_final_step.
void rollover(ChildPlanTables& tables, int c, SimulationListener& listener);

}  // namespace zor
