// The funding analysis's "Planned Parental Contributions" line through whole
// runs: it names the rollover the child received from the child before it
// (both transfers, when they fall in a plan year the child simulates) and
// counts it once at column 70.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "input/plan.h"
#include "support/golden_run.h"

namespace zortest {
namespace {

// Plans without growth or inflation, paid whole in each school year (no
// Fall/Spring adjustment), all in school from the run's 2026.
zor::PlanChild child(const std::string& name, float cost, int years, std::vector<double> deposits) {
  zor::PlanChild c;
  c.name = name;
  c.school_start_year = "2026";
  c.cost_groups[0] = {cost, 0, 0, years};
  c.annual_deposits = std::move(deposits);
  return c;
}

// Ada pays 1,000 a year for two years from deposits of 1,500 and 1,000 and
// a student balance of 300: she ends with 500 in the parental and 300 in the
// student account, both handed to the next child in plan year 2 when its
// rollover choice is "P" or "B".
zor::PlanChild ada() {
  zor::PlanChild c = child("Ada", 1000, 2, {1500, 1000});
  c.student_starting_balance = 300;
  return c;
}

// Bo pays 700 a year for two years from deposits of 400 a year.
zor::PlanChild bo(char rollover_choice) {
  zor::PlanChild c = child("Bo", 700, 2, {400, 400});
  c.rollover_choice = rollover_choice;
  return c;
}

std::string at_70(const std::string& caption, const std::string& amount) {
  return caption + std::string(69 - caption.size(), ' ') + std::string(9 - amount.size(), ' ') + amount;
}

const std::string kShortForm = "Planned Parental Contributions:";
const std::string kWithRollover = "Planned Parental Contributions, including rollover:";

// Every contributions line of the run's narratives, with the child named in
// the narrative's title, in the order printed.
std::vector<std::string> contributions_lines(const std::string& printed) {
  std::vector<std::string> lines;
  std::string child;
  std::size_t start = 0;
  while (start < printed.size()) {
    std::size_t end = printed.find("\r\n", start);
    if (end == std::string::npos) end = printed.size();
    std::string line = printed.substr(start, end - start);
    while (!line.empty() && line[0] == '\f') line.erase(0, 1);
    const std::string title = "EDUCATIONAL FUNDING ANALYSIS FOR ";
    if (const std::size_t at = line.find(title); at != std::string::npos) {
      child = line.substr(at + title.size());
      child = child.substr(0, child.find(' '));
    }
    if (line.rfind("Planned Parental Contributions", 0) == 0) lines.push_back(child + ": " + line);
    start = end + 2;
  }
  return lines;
}

struct ContributionsCase {
  const char* what;
  zor::Plan plan;
  std::vector<std::string> lines;
};

zor::Plan family(std::vector<zor::PlanChild> children, int copies = 1) {
  zor::Plan plan;
  plan.settings.fall_spring = 'N';
  plan.settings.page_numbering = 'N';
  plan.settings.copies = copies;
  plan.children = std::move(children);
  return plan;
}

TEST(ContributionsLine, NamesTheRolloverTheChildReceivedCountedOnce) {
  zor::PlanChild bo_student_deposits = bo('B');
  bo_student_deposits.deposits_to_student = 'Y';
  zor::PlanChild ada_longer = child("Ada", 1000, 3, {1500, 1000, 1000});
  ada_longer.student_starting_balance = 300;
  zor::PlanChild bo_shorter = child("Bo", 700, 1, {400});
  bo_shorter.rollover_choice = 'B';
  zor::PlanChild cy = child("Cy", 100, 2, {50, 50});
  cy.rollover_choice = 'B';

  const std::string ada_line = "ADA: " + at_70(kShortForm, "2,500");  // the first child: 1,500 + 1,000
  const ContributionsCase cases[] = {
      // Bo's own deposits are 800; the simulation counted the parental
      // transfer of 500 among them (1,300), so 1,300 - 500 + 800.
      {"choice B: both transfers", family({ada(), bo('B')}),
       {ada_line, "BO: " + at_70(kWithRollover + " $ 800", "1,600")}},
      {"choice P acts as B", family({ada(), bo('P')}), {ada_line, "BO: " + at_70(kWithRollover + " $ 800", "1,600")}},
      // Ada leaves 800, but Bo takes no rollover: his own 800 alone.
      {"choice N after a child with money left", family({ada(), bo('N')}),
       {ada_line, "BO: " + at_70(kShortForm, "800")}},
      // Bo's deposits go to his student account (800 counted as moved
      // deposits); the parental transfer is none of them, nothing is taken
      // off: 800 + 800.
      {"deposits to the student account", family({ada(), bo_student_deposits}),
       {ada_line, "BO: " + at_70(kWithRollover + " $ 800", "1,600")}},
      // Ada's transfers go into her last plan year, 3; Bo simulates plan year
      // 1 only and never sees them.
      {"a transfer into a year the child does not simulate", family({ada_longer, bo_shorter}),
       {"ADA: " + at_70(kShortForm, "3,500"), "BO: " + at_70(kShortForm, "400")}},
      // Bo receives 800 and ends with 200 parental and 300 student, which Cy
      // receives: Cy's own 100 + 500 (his 300 counted 200 of it already).
      {"the middle child both receives and gives", family({ada(), bo('B'), cy}),
       {ada_line, "BO: " + at_70(kWithRollover + " $ 800", "1,600"), "CY: " + at_70(kWithRollover + " $ 500", "600")}},
      // The second copy starts afresh: its first child names no rollover.
      {"a second copy", family({ada(), bo('B')}, 2),
       {ada_line, "BO: " + at_70(kWithRollover + " $ 800", "1,600"), ada_line,
        "BO: " + at_70(kWithRollover + " $ 800", "1,600")}},
  };
  for (const ContributionsCase& c : cases) {
    const RunOutcome outcome = run_plan(c.plan, zor::CalendarDate{2026, 3, 5});
    ASSERT_EQ(outcome.exit_status, 0) << c.what << ": " << outcome.error_message;
    EXPECT_EQ(contributions_lines(outcome.printer_bytes), c.lines) << c.what;
  }
}

}  // namespace
}  // namespace zortest
