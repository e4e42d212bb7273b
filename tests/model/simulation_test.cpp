/*
 * Checks the year-by-year simulation of a child's parental and student accounts, and the rollover
 * of what is left to the next child. Most tests fill the tables by hand, run simulate_child with a
 * recording listener, and compare the recorded events, the child's totals and the shared
 * simulation state. That state holds the final balances and the pending transfers, so rollover has
 * to follow the simulation of the same child. A transfer is added to the next child's deposits and
 * taken out again by the rollover call after that child's simulation.
 */
#include "model/simulation.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "family.h"
#include "model/copy_run.h"
#include "support/recording_listener.h"
#include "model_printers.h"

namespace zor {
namespace {

// The tables start empty and live for one test, so a test that simulates several cases carries
// amounts from one to the next unless it sets them again.
class Simulation : public ::testing::Test {
 protected:
  ChildPlanTables& tables() { return *tables_; }
  ChildPlan& child(int c) { return tables_->child[c]; }
  SimulationState& state() { return tables_->simulation; }

  // Child c in school in plan years first to first + school_years - 1.
  ChildPlan& in_school(int c, int first, int school_years) {
    // Only the fields named here are set; amounts already in the child's tables stay, which lets a
    // test call this again to change just the school years.
    ChildPlan& plan = child(c);
    plan.first_school_year = static_cast<std::int16_t>(first);
    plan.school_years = static_cast<std::int16_t>(school_years);
    plan.deposits_to_student = 'N';
    plan.first_withdrawal_account = 'Y';
    plan.rollover_choice = 'N';
    // The count is raised but never lowered, so children can be set up in any order.
    if (tables_->number_of_children < c) tables_->number_of_children = static_cast<std::int16_t>(c);
    for (int j = 1; j <= kLastPlanYear; ++j) plan.calendar_year[j] = static_cast<std::int16_t>(zortest::kYear + j - 1);
    return plan;
  }

 private:
  std::unique_ptr<ChildPlanTables> tables_ = std::make_unique<ChildPlanTables>();
};

// Growth is taken on the balance at the start of the year, so a deposit earns nothing in its own
// year. In plan year 1 the accounts reach 1000 and 200 + 10 + 50 = 260; the cost of 300 leaves 700
// and 260, together 960. In plan year 2 the parental account goes from 700 + 70 to 370 after
// paying 400.
TEST_F(Simulation, YearByYearGrowthOnTheStartingBalanceThenDepositsThenWithdrawal) {
  ChildPlan& c = in_school(1, 1, 2);
  c.parental_growth_rate = 10;
  c.student_growth_rate = 5;
  c.student_starting_balance = 200;
  c.annual_deposit[1] = 1000;
  c.student_account_deposits[1] = 50;
  c.student_account_deposits[2] = 50;
  c.future_costs[1] = 300;
  c.future_costs[2] = 400;
  RecordingListener recorder;
  simulate_child(tables(), 1, 'N', recorder);

  const std::vector<SimulationEvent> expected = {
      YearRow{1, 1, zortest::kYear, 0, 0, 1000, 200, 10, 50, 300, 960},
      YearEnd{1, 1},
      // The withdrawal of 300 came from the parental account.
      YearRow{1, 2, zortest::kYear + 1, 700, 70, 0, 260, 13, 50, 400, 693},
      YearEnd{1, 2},
  };
  EXPECT_EQ(recorder.events(), expected);
  EXPECT_EQ(state().parental_balance, 370);
  EXPECT_EQ(state().student_balance, 323);
  // The state keeps the last plan year simulated, not the one after it; rollover uses it as the
  // year of the transfer.
  EXPECT_EQ(state().plan_year, 2);
  EXPECT_EQ(state().planned_parental_contributions, 1000);
  // Both accounts over both years: 0 + 10 + 70 + 13.
  EXPECT_EQ(c.total_net_growth, 93);
  EXPECT_EQ(c.negative_balance_total, 0);
  EXPECT_EQ(c.yearly_shortage[1], 0);
  EXPECT_EQ(c.yearly_shortage[2], 0);
}

// The second account pays only what the first cannot: with 'Y' and a cost of 300, the parental
// account gives its 100 and the student account 200. The year's ending balance is taken before
// negative accounts are set to 0. In the last case it is therefore -50 + 450 = 400, although the
// balances carried on are 0 and 450.
TEST_F(Simulation, OrderedWithdrawal) {
  // Parental balance 100 (the year's deposit), student balance 500, no growth.
  const struct {
    char first;
    float cost;
    float deposit;
    float parental, student, fund_ending;
  } cases[] = {
      {'Y', 300, 100, 0, 300, 300},     // the parental account pays first
      {'N', 300, 100, 100, 200, 300},   // the student account pays first
      {' ', 300, 100, 0, 300, 300},     // any other choice: parental first
      {'\0', 300, 100, 0, 300, 300},
      {'Y', 700, 100, 0, 0, -100},      // more than both: both empty
      {'N', 700, 100, 0, 0, -100},
      {'N', 50, -50, 0, 450, 400},      // a negative other account is set to 0
  };
  for (const auto& w : cases) {
    ChildPlan& c = in_school(1, 1, 1);
    c.first_withdrawal_account = w.first;
    c.student_starting_balance = 500;
    c.annual_deposit[1] = w.deposit;
    c.future_costs[1] = w.cost;
    // All cases run on the same child, so a shortage left by an earlier case has to be cleared
    // before it could count in this one.
    c.negative_balance_total = 0;
    c.yearly_shortage[1] = 0;
    RecordingListener recorder;
    simulate_child(tables(), 1, 'N', recorder);
    EXPECT_EQ(state().parental_balance, w.parental) << w.first << w.cost;
    EXPECT_EQ(state().student_balance, w.student) << w.first << w.cost;
    EXPECT_EQ(c.fund_ending_balance[1], w.fund_ending) << w.first << w.cost;
    const float shortage = w.fund_ending < 0 ? w.fund_ending : 0;
    EXPECT_EQ(c.yearly_shortage[1], shortage) << w.first << w.cost;
    EXPECT_EQ(c.negative_balance_total, shortage) << w.first << w.cost;
  }
}

// Plan year 1 falls short by 100 + 500 - 700 = -100, yet both accounts open plan year 2 at 0. Its
// shortage is 40 + 60 - 250 = -150, where a carried debt would make it -250. The total adds up the
// two yearly shortages.
TEST_F(Simulation, AnUnpaidCostIsNoDebt) {
  ChildPlan& c = in_school(1, 1, 2);
  c.student_starting_balance = 500;
  c.annual_deposit[1] = 100;
  c.future_costs[1] = 700;
  c.annual_deposit[2] = 40;
  c.student_account_deposits[2] = 60;
  c.future_costs[2] = 250;
  RecordingListener recorder;
  simulate_child(tables(), 1, 'N', recorder);
  const std::vector<YearRow> rows = recorder.rows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1].parental_start, 0);
  EXPECT_EQ(rows[1].student_start, 0);
  EXPECT_EQ(rows[1].fund_ending_balance, -150);
  EXPECT_EQ(c.yearly_shortage[1], -100);
  EXPECT_EQ(c.yearly_shortage[2], -150);
  EXPECT_EQ(c.negative_balance_total, -250);
}

// 'N' sums the annual deposits and 'Y' the deposits to the student account, and other values sum
// neither. The sum starts again with each simulation: the second case gives 7000, not 7300.
TEST_F(Simulation, PlannedParentalContributionsFollowTheDepositsChoice) {
  const struct { char choice; double want; } cases[] = {{'N', 300}, {'Y', 7000}, {'X', 0}, {'\0', 0}};
  for (const auto& p : cases) {
    ChildPlan& c = in_school(1, 1, 2);
    c.deposits_to_student = p.choice;
    c.annual_deposit[1] = 100;
    c.annual_deposit[2] = 200;
    c.deposit_to_student_account[1] = 3000;
    c.deposit_to_student_account[2] = 4000;
    RecordingListener recorder;
    simulate_child(tables(), 1, 'N', recorder);
    EXPECT_EQ(state().planned_parental_contributions, p.want) << p.choice;
  }
}

// School ends in plan year 3 + 4 - 1 = 6, and the tail adds plan year 7. Rows start at plan year
// 1, so the years before school are simulated too.
TEST_F(Simulation, TheHalfYearTailIsSimulatedOnlyWithFallSpring) {
  in_school(1, 3, 4);
  EXPECT_EQ(last_simulated_plan_year(tables(), 1, 'Y'), 7);
  EXPECT_EQ(last_simulated_plan_year(tables(), 1, 'N'), 6);
  RecordingListener with_tail;
  simulate_child(tables(), 1, 'Y', with_tail);
  EXPECT_EQ(with_tail.rows().size(), 7u);
  EXPECT_EQ(state().plan_year, 7);
  RecordingListener without;
  simulate_child(tables(), 1, 'N', without);
  EXPECT_EQ(without.rows().size(), 6u);
  EXPECT_EQ(state().plan_year, 6);
}

// This one goes through run_model, because the adjustments before the simulation are what it is
// about. They turn first year 4 and 7 school years into 3 and 4, and 3 + 4 - 1 = 6.
TEST_F(Simulation, LaterStartWithoutFallSpringNeverWithdrawsTheLastSchoolYear) {
  // School starts in plan year 4; the report-pass adjustment makes it 3, so
  // the simulation ends in plan year 6 while plan year 7 holds a cost.
  Plan plan = zortest::family_of({zortest::example_child("Ada", 3)});
  plan.settings.fall_spring = 'N';
  RecordingListener recorder;
  run_model(tables(), encode_plan(plan), zortest::kYear, recorder);
  EXPECT_GT(child(1).future_costs[7], 0);
  ASSERT_EQ(recorder.rows().size(), 6u);
  EXPECT_EQ(recorder.rows().back().withdrawal, child(1).future_costs[6]);
  EXPECT_EQ(child(1).yearly_shortage[7], 0);
  // Plan years 4 to 6 each take in 10 of gifts and 20 of earnings, and each falls short by its
  // cost less those 30. The sum is rounded in single precision, hence the tolerant comparison.
  EXPECT_FLOAT_EQ(child(1).negative_balance_total,
                  -(child(1).future_costs[4] + child(1).future_costs[5] + child(1).future_costs[6]) + 3 * 30);
}

// The last year would be 30 + 29 - 1, plus one for the tail. The range is checked before the first
// year is simulated, so the listener has received nothing when the error is thrown.
TEST_F(Simulation, SchoolYearsStillHoldingTheYearsUntilSchoolAreRefusedNotOverrun) {
  // Without the report-pass adjustment the plan would run to plan year 59.
  in_school(1, 30, 29);
  RecordingListener recorder;
  try {
    simulate_child(tables(), 1, 'Y', recorder);
    FAIL() << "no refusal";
  } catch (const RunError& error) {
    EXPECT_STREQ(error.what(), "Subscript out of range");
  }
  EXPECT_TRUE(recorder.events().empty());
  // A child number of 8 is refused with the same type of error.
  EXPECT_THROW(simulate_child(tables(), 8, 'Y', recorder), RunError);
}

// Three school years and the tail make four simulated years.
TEST_F(Simulation, ZeroGrowthRatesGiveNoGrowth) {
  ChildPlan& c = in_school(1, 1, 3);
  c.student_starting_balance = 1000;
  c.annual_deposit[1] = 500;
  RecordingListener recorder;
  simulate_child(tables(), 1, 'Y', recorder);
  for (int y = 1; y <= 4; ++y) {
    EXPECT_EQ(c.parental_net_growth[y], 0) << y;
    EXPECT_EQ(c.student_net_growth[y], 0) << y;
  }
  EXPECT_EQ(c.total_net_growth, 0);
}

// Child 1 ends with a parental balance of 500 and a student balance of 0.
class Rollover : public Simulation {
 protected:
  // The giver deposits 800 and pays 300 in plan year 1, then has no cost in plan year 2, its last.
  // A transfer therefore lands in plan year 2, on top of the receiver's own 25. The choice that
  // decides it is the receiver's, not the giver's.
  void SetUp() override {
    ChildPlan& giver = in_school(1, 1, 2);
    giver.annual_deposit[1] = 800;
    giver.future_costs[1] = 300;
    ChildPlan& receiver = in_school(2, 1, 3);
    receiver.rollover_choice = 'B';
    receiver.annual_deposit[2] = 25;
    receiver.future_costs[3] = 1000;
  }
};

// The receiver's plan year 2 deposit becomes 25 + 500 = 525 for its own simulation, and its cost
// of 1000 in plan year 3 then leaves -475. Both children need their rollover call: the first makes
// the transfer, the second restores the 25, so that later figures show the scheduled deposit.
TEST_F(Rollover, RemainingParentalBalanceGoesToTheNextChildAndIsTakenOutAfterItsSimulation) {
  RecordingListener first;
  simulate_child(tables(), 1, 'N', first);
  rollover(tables(), 1, first);
  const std::vector<SimulationEvent> transfer_steps(first.events().end() - 3, first.events().end());
  const std::vector<SimulationEvent> expected = {
      BeforeTransfer{1, TransferKind::parental},
      TransferLine{TransferKind::parental, zortest::kYear + 1, 2, 500, 0},
      BeforeTransfer{1, TransferKind::student},
  };
  EXPECT_EQ(transfer_steps, expected);
  EXPECT_EQ(child(2).annual_deposit[2], 525);
  EXPECT_EQ((state().pending_parental), (PendingTransfer{2, 2, 500}));
  EXPECT_EQ(state().pending_student.child, 0);
  // A transfer does not lower the giver's final balances.
  EXPECT_EQ(state().parental_balance, 500);

  RecordingListener second;
  simulate_child(tables(), 2, 'N', second);
  EXPECT_EQ(second.rows()[1].annual_deposit, 525);  // the receiver's simulation sees the transfer
  EXPECT_EQ(state().planned_parental_contributions, 525);
  EXPECT_EQ(child(2).fund_ending_balance[3], -475);
  rollover(tables(), 2, second);
  EXPECT_EQ(child(2).annual_deposit[2], 25);        // back to the scheduled deposit
  // Child 0 marks that nothing is pending; the plan year keeps its old value and means nothing
  // then.
  EXPECT_EQ((state().pending_parental), (PendingTransfer{0, 2, 0}));
  EXPECT_TRUE(second.transfers().empty());          // the last child never transfers
}

// The parental account pays the cost of 300 first, so the student balance of 300 is untouched. The
// remaining fund balance falls from 800 to 300 and then to 0 as the two transfers are reported.
// Undoing them has to restore each of the two deposit tables.
TEST_F(Rollover, StudentBalanceGoesToTheStudentAccountDeposits) {
  child(1).student_starting_balance = 300;
  child(2).rollover_choice = 'P';
  RecordingListener first;
  simulate_child(tables(), 1, 'N', first);
  rollover(tables(), 1, first);
  const std::vector<TransferLine> expected = {
      {TransferKind::parental, zortest::kYear + 1, 2, 500, 300},
      {TransferKind::student, zortest::kYear + 1, 2, 300, 0},
  };
  EXPECT_EQ(first.transfers(), expected);
  EXPECT_EQ(child(2).student_account_deposits[2], 300);
  RecordingListener second;
  simulate_child(tables(), 2, 'N', second);
  rollover(tables(), 2, second);
  EXPECT_EQ(child(2).student_account_deposits[2], 0);
  EXPECT_EQ(child(2).annual_deposit[2], 25);
  EXPECT_EQ(state().pending_student.child, 0);
  EXPECT_EQ(state().pending_student.amount, 0);
}

// 'Y' moves nothing here because the report preparation, which turns it into 'B', does not run on
// tables filled by hand.
TEST_F(Rollover, NoTransferWithoutThePAndBChoicesOrForTheLastChild) {
  for (char choice : {'N', ' ', 'Y', '\0'}) {
    child(2).rollover_choice = choice;
    RecordingListener recorder;
    simulate_child(tables(), 1, 'N', recorder);
    rollover(tables(), 1, recorder);
    EXPECT_TRUE(recorder.transfers().empty()) << choice;
    EXPECT_EQ(child(2).annual_deposit[2], 25) << choice;
    // The page may still end before each transfer step.
    const std::vector<SimulationEvent> steps(recorder.events().end() - 2, recorder.events().end());
    EXPECT_EQ(steps, (std::vector<SimulationEvent>{BeforeTransfer{1, TransferKind::parental},
                                                   BeforeTransfer{1, TransferKind::student}}));
  }
  // Child 2 would accept a transfer, but with a count of 1 the first child is the last one. The
  // count is set directly because in_school only raises it.
  tables().number_of_children = 1;
  child(2).rollover_choice = 'B';
  RecordingListener recorder;
  simulate_child(tables(), 1, 'N', recorder);
  rollover(tables(), 1, recorder);
  EXPECT_TRUE(recorder.transfers().empty());
}

// The 800 deposit from SetUp is still in plan year 1, but that year is not simulated, so the
// parental balance is 0 and only the student transfer is made.
TEST_F(Rollover, AChildThatSimulatedNoYearTransfersIntoPlanYearZero) {
  // No school years and no half-year tail: the last simulated plan year is
  // 0, and the student balance goes there, to be undone after the next
  // child's simulation like any other transfer.
  in_school(1, 1, 0).student_starting_balance = 300;
  RecordingListener recorder;
  simulate_child(tables(), 1, 'N', recorder);
  EXPECT_EQ(state().plan_year, 0);
  rollover(tables(), 1, recorder);
  ASSERT_EQ(recorder.transfers().size(), 1u);  // the parental balance is 0
  const TransferLine line = recorder.transfers()[0];
  EXPECT_EQ(line.kind, TransferKind::student);
  EXPECT_EQ(line.calendar_year, 0);
  EXPECT_EQ(line.amount, 300);
  // No year set a fund balance, so the remaining amount is 0 - 300. The calendar year is 0 as
  // well, because in_school fills that table from plan year 1.
  EXPECT_EQ(line.remaining_fund_ending_balance, -300);
  EXPECT_EQ(child(2).student_account_deposits[0], 300);
  RecordingListener next;
  simulate_child(tables(), 2, 'N', next);
  rollover(tables(), 2, next);
  // The pending child number, not the plan year, tells rollover that there is something to undo; a
  // test for plan year 0 would leave the 300 in place.
  EXPECT_EQ(child(2).student_account_deposits[0], 0);
}

// The outer recorder both keeps each call and hands it to the inner one, so the two lists have to
// agree in content and order.
TEST(RecordingListener, PassesEveryCallOn) {
  RecordingListener inner;
  RecordingListener outer(&inner);
  outer.year_row(YearRow{1, 1, 2026, 1, 2, 3, 4, 5, 6, 7, 8});
  outer.year_end(1, 1);
  outer.before_transfer(1, TransferKind::student);
  outer.transfer(TransferLine{TransferKind::student, 2026, 2, 5, 3});
  ASSERT_EQ(outer.events().size(), 4u);
  EXPECT_EQ(inner.events(), outer.events());
}

}  // namespace
}  // namespace zor
