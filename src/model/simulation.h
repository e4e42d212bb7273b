#pragma once

#include <cstdint>

#include "base/stored_numbers.h"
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

// The balances of the two funding accounts. The year's rules below are
// written over the stores' number type (`Stores::Single`): a float for the
// report and a market path, or one amount of each of several market paths
// at once (a market path's lanes, src/risk).
template <class Single>
struct FundingAccountsOf {
  Single parental{};
  Single student{};
};
using FundingAccounts = FundingAccountsOf<float>;

// What one plan year of the two accounts gives besides their balances.
template <class Single>
struct AccountYearOf {
  Single parental_net_growth{};
  Single student_net_growth{};
  Single fund_ending_balance{};
};
using AccountYear = AccountYearOf<float>;

// Names the amount being stored, for the message of an overflow; nullptr
// while nothing of the model is being stored.
struct StoreSite {
  const char* field = nullptr;
};

// The numbers the funding account years work in: `Single`, a stored amount;
// `Double`, what every expression is evaluated in; `wide`, the exact
// conversion of a single to it; and the choices the year's rules make
// (`Mask`, the truth of a comparison; `any` and `all` of it; `where(m, a,
// b)`: a where m holds, else b). Here one amount of one run; a market
// path's lanes (src/risk) give the same operations over the amounts of
// several paths at once.
struct OneAmount {
  using Single = float;
  using Double = double;
  using Mask = bool;
  static Double wide(Single value) { return static_cast<double>(value); }
  static bool any(bool m) { return m; }
  static bool all(bool m) { return m; }
  static Single where(bool m, Single a, Single b) { return m ? a : b; }
};

// How the funding account years store their singles. The report's stores
// are checked: a value beyond the single range ends the run with
// "Overflow", and the site names what was being stored. A market path's
// may be unchecked where nothing can overflow (every input and balance of
// the year far inside the single range; see path_run.h): the same
// roundings, without the checks.
struct CheckedStores : OneAmount {
  static float single(double value) { return store_single(value); }
  static void name(StoreSite& site, const char* field) { site.field = field; }
};
struct UncheckedStores : OneAmount {
  static float single(double value) { return static_cast<float>(value); }
  static void name(StoreSite&, const char*) {}
};

// What one plan year of a child's funding accounts takes besides the
// balances: the year's growth rates (percent), its deposits to each account
// and its cost, which is the year's withdrawal. The report takes the child's
// constant rates and its tables; a market path that year's rates, its own
// costs and its own deposits.
template <class Single>
struct YearInputsOf {
  Single parental_rate{};
  Single student_rate{};
  Single annual_deposit{};
  Single student_account_deposits{};
  Single cost{};
};
using YearInputs = YearInputsOf<float>;

// One plan year of the two funding accounts at the year's rates (percent):
// growth credited on the starting balances only, then the year's deposits,
// which earn nothing in their own year; the fund ending balance is what both
// accounts hold after the year's cost. Leaves the balances after the
// deposits, before the withdrawal.
template <class Stores = CheckedStores, class Single = typename Stores::Single>
[[gnu::always_inline]] inline AccountYearOf<Single> account_year(FundingAccountsOf<Single>& accounts,
                                                                 const YearInputsOf<Single>& in, StoreSite& site) {
  const auto wide = [](const Single& value) { return Stores::wide(value); };
  AccountYearOf<Single> year;
  const Single parental_start = accounts.parental;
  const Single student_start = accounts.student;
  Stores::name(site, "the parental net growth");
  year.parental_net_growth = Stores::single(wide(in.parental_rate) * wide(parental_start) / 100);
  Stores::name(site, "the parental account balance");
  accounts.parental = Stores::single(wide(in.annual_deposit) + wide(parental_start) + wide(year.parental_net_growth));
  Stores::name(site, "the student net growth");
  year.student_net_growth = Stores::single(wide(in.student_rate) * wide(student_start) / 100);
  Stores::name(site, "the student account balance");
  accounts.student =
      Stores::single(wide(in.student_account_deposits) + wide(student_start) + wide(year.student_net_growth));
  Stores::name(site, "the fund ending balance");
  year.fund_ending_balance = Stores::single(wide(accounts.student) - wide(in.cost) + wide(accounts.parental));
  return year;
}

// The ordered withdrawal of the year's cost: the first account pays what it
// can, the other the rest; neither stays below 0. What neither can pay is
// no debt: it shows only as the year's shortage.
// `first` is the account that pays first, `other` the other one.
template <class Stores = CheckedStores, class Single = typename Stores::Single>
[[gnu::always_inline]] inline void withdraw(Single& first, Single& other, const Single& cost, StoreSite& site) {
  Stores::name(site, "the withdrawal");
  const Single t = Stores::single(Stores::wide(first) - Stores::wide(cost));
  const typename Stores::Mask paid = t >= Single{};
  first = Stores::where(paid, t, Single{});
  // The other account pays the rest where the first could not pay it all.
  if (!Stores::all(paid)) other = Stores::where(paid, other, Stores::single(Stores::wide(other) + Stores::wide(t)));
  other = Stores::where(other < Single{}, Single{}, other);
}

// What a run of a child's years tells besides the balances; each call does
// nothing unless a run's hooks say otherwise (the report's fill the tables
// and hear the year's row; a market path's keep what its figures need).
struct FundingYearHooks {
  void year_starts(std::int16_t y) { static_cast<void>(y); }
  // After the year's growth and deposits; the site names what is stored.
  void year_grown(std::int16_t y, const YearInputs& in, const AccountYear& year, StoreSite& site) {
    static_cast<void>(y);
    static_cast<void>(in);
    static_cast<void>(year);
    static_cast<void>(site);
  }
  // A year whose fund ending balance is below 0: the shortage.
  void year_short(std::int16_t y, float shortage) {
    static_cast<void>(y);
    static_cast<void>(shortage);
  }
  // The year's row is complete (its balances at the start, before the
  // withdrawal).
  void year_computed(std::int16_t y, const FundingAccounts& start, const YearInputs& in, const AccountYear& year) {
    static_cast<void>(y);
    static_cast<void>(start);
    static_cast<void>(in);
    static_cast<void>(year);
  }
  // After the year's withdrawal, with the balances it left.
  void year_ends(std::int16_t y, const FundingAccounts& after, StoreSite& site) {
    static_cast<void>(y);
    static_cast<void>(after);
    static_cast<void>(site);
  }
};

// The funding account years 1 to `last` of one child, in this order each
// year: growth on the starting balances and the deposits (account_year), a
// fund ending balance below 0 counted as the year's shortage into the
// negative balance total, the withdrawal of the year's cost; the next year
// starts from the balances the withdrawal left. The one statement of the
// years' rules, for the report's constant rates and for every market path.
// `inputs_of(y)` gives year y's inputs; the hooks (FundingYearHooks) hear
// the year.
//
// The rules are always inlined, so that each caller gets them compiled for
// its own instruction set (a market path's lanes have a wider form too).
//
// In the stores' numbers (`Stores::Single`): a market path's lanes run the
// same child on several paths at once, each lane with its own accounts,
// negative balance total and inputs; their hooks hear all lanes' amounts of
// the year, and year_short comes when any lane is short (a lane that is
// not has its fund ending balance at 0 or above).
template <class Stores = CheckedStores, class Single = typename Stores::Single, class InputsOf, class Hooks>
[[gnu::always_inline]] inline void run_funding_years(FundingAccountsOf<Single>& accounts, std::int16_t last,
                                                    bool student_first, Single& negative_balance_total,
                                                    const InputsOf& inputs_of, Hooks& hooks, StoreSite& site) {
  for (std::int16_t y = 1; y <= last; ++y) {
    hooks.year_starts(y);
    const YearInputsOf<Single> in = inputs_of(y);
    const FundingAccountsOf<Single> start = accounts;
    const AccountYearOf<Single> year = account_year<Stores>(accounts, in, site);
    hooks.year_grown(y, in, year, site);
    const typename Stores::Mask short_year = year.fund_ending_balance < Single{};
    if (Stores::any(short_year)) {
      hooks.year_short(y, year.fund_ending_balance);
      Stores::name(site, "the negative balance total");
      negative_balance_total = Stores::where(
          short_year, Stores::single(Stores::wide(negative_balance_total) + Stores::wide(year.fund_ending_balance)),
          negative_balance_total);
    }
    Stores::name(site, nullptr);
    hooks.year_computed(y, start, in, year);
    // The account that pays first, the same in every year of the child
    // (named, not chosen by address, so that the balances may stay in
    // registers).
    if (student_first) {
      withdraw<Stores>(accounts.student, accounts.parental, in.cost, site);
    } else {
      withdraw<Stores>(accounts.parental, accounts.student, in.cost, site);
    }
    hooks.year_ends(y, accounts, site);
  }
}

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

// Whether child c's rollover hands its balances on: c is not the last child
// and the next child's rollover choice takes them.
bool hands_on_to_next(const ChildPlanTables& tables, int c);

// The two deposit tables of a child that a rollover transfer goes into (and
// is taken out of again after the child's simulation).
struct TransferTables {
  YearTable* annual_deposit = nullptr;
  YearTable* student_account_deposits = nullptr;
};

// Puts a pending transfer into the deposit table of the child it went to,
// in its plan year: what a transfer adds to the receiving child's deposits.
void receive_transfer(const PendingTransfer& pending, YearTable& deposits);

// The rollover's steps for child c, whose simulation left its final
// balances and last simulated plan year in `state`: the remaining fund
// ending balance starts as `last_fund_ending_balance`; then the undo of the
// parental transfer child c received (out of `own`), the parental transfer
// into `next` (when it is given: the next child takes the rollover) of a
// parental balance above 0, the same two steps for the student account.
// `calendar_year` is that of the last simulated plan year, for the transfer
// lines. The one statement of the rollover, for the report and for every
// market path.
void rollover_transfers(SimulationState& state, int c, float last_fund_ending_balance, TransferTables own,
                        TransferTables next, std::int16_t calendar_year, SimulationListener& listener,
                        StoreSite& site);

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
