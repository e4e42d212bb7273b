/*
 * Turns one ISIR record into the inputs of the SAI formula, together with a state and a reason.
 * The dependency model is judged first: a missing, rejected or unknown one returns early with the
 * inputs at their defaults. Otherwise a Person for each role builds field paths from its own
 * prefix, so the same code reads student, spouse and parents. The model then decides whose family
 * size, state of residence and marital status count.
 */
#include "aid/isir_application.h"

#include <optional>

namespace zor::aid {

namespace {

// The manual field's name and, where the tax return transfers the figure,
// the transferred field's name.
struct Source {
  const char* manual;
  const char* transferred;
};

// Equal names in a pair still mean two fields, as the manual and the transferred figures are read
// from different sections of the record.
constexpr Source kAgi{"Adjusted_Gross_Income", "Adjusted_Gross_Income"};
constexpr Source kEarnings{"Income_Earned_from_Work", "Total_income_earned_amount"};
constexpr Source kIncomeTax{"Income_Tax_Paid", "Income_Tax_Paid"};
constexpr Source kIraDeductible{"Deductible_Payments_to_IRA_Keogh_Other", "IRA_deductible_and_payments"};
constexpr Source kTaxExempt{"Tax_Exempt_Interest_Income", "Tax_exempt_interest"};
constexpr Source kIraUntaxed{"Untaxed_Portions_of_IRA_Distributions", "Untaxed_IRA_distributions"};
constexpr Source kPensionsUntaxed{"Untaxed_Portions_of_Pensions", "Untaxed_pensions_amount"};
constexpr Source kEducationCredits{"Education_Credits", "Education_credits"};
constexpr Source kFilingStatus{"Tax_Return_Filing_Status", "Filing_status_code"};
// These three have no transferred counterpart, so a blank manual field leaves them blank.
constexpr Source kIraRollover{"IRA_Rollover", nullptr};
constexpr Source kPensionRollover{"Pension_Rollover", nullptr};
constexpr Source kForeignExclusion{"Foreign_Earned_Income_Exclusion", nullptr};

// Answers of the form: 1 is yes.
constexpr std::string_view kYes = "1";

// One person's part of the record; who is the first segment of the paths, such as
// "student_spouse". The record is held by reference and must outlive the Person.
class Person {
 public:
  Person(const IsirRecord& record, std::string who) : record_(record), who_(std::move(who)) {}

  std::optional<Dollars> figure(const Source& source) const {
    // This tests for presence, not for a nonzero value: a manual 0 wins over a transferred 5000,
    // and the transferred figure is used when the manual field is blank.
    if (auto manual = record_.number(manual_path(source.manual))) return manual;
    if (source.transferred != nullptr) return record_.number("/" + who_ + "/financial_ftim/" + source.transferred);
    return std::nullopt;
  }
  // Blank and 0 become the same here. Code that must tell them apart, such as the presence test in
  // tax_filer, calls figure instead.
  Dollars amount(const Source& source) const { return figure(source).value_or(0); }
  std::optional<std::string_view> answer(const char* name) const { return record_.text(manual_path(name)); }

  TaxFiler tax_filer() const {
    TaxFiler f;
    const auto filed_us = answer("Filed_1040_or_1040NR");
    const auto filed_foreign = answer("Filed_Non_US_Tax_Return");
    const bool transferred = record_.number("/" + who_ + "/financial_ftim/Adjusted_Gross_Income").has_value();
    // Any trace counts as presence: an answer of either kind, even a no, or an income figure, even
    // 0. A person with none of these stays marked as not present.
    f.present = filed_us || filed_foreign || transferred || figure(kAgi) || figure(kEarnings);
    // A transferred return counts as filed when the 1040 question is blank. An explicit answer
    // other than yes outweighs the transfer, though a yes to the foreign return still counts.
    f.filed_return = filed_us == kYes || filed_foreign == kYes || (!filed_us && transferred);
    // A blank status arrives as 0 and falls to unknown, like any code outside 1 to 5.
    switch (amount(kFilingStatus)) {
      case 1: f.filing_status = FilingStatus::single; break;
      case 2: f.filing_status = FilingStatus::married_joint; break;
      case 3: f.filing_status = FilingStatus::married_separate; break;
      case 4: f.filing_status = FilingStatus::head_of_household; break;
      case 5: f.filing_status = FilingStatus::surviving_spouse; break;
      default: f.filing_status = FilingStatus::unknown; break;
    }
    f.adjusted_gross_income = amount(kAgi);
    f.earnings = amount(kEarnings);
    f.income_tax = amount(kIncomeTax);
    f.ira_deductible_payments = amount(kIraDeductible);
    f.tax_exempt_interest = amount(kTaxExempt);
    f.ira_distributions_untaxed = amount(kIraUntaxed);
    f.ira_rollover = amount(kIraRollover);
    f.pensions_untaxed = amount(kPensionsUntaxed);
    f.pension_rollover = amount(kPensionRollover);
    f.foreign_income_exclusion = amount(kForeignExclusion);
    f.education_credits = amount(kEducationCredits);
    return f;
  }

  // Assets are asked only of some families; where the form did not ask,
  // the fields are blank.
  Assets assets() const {
    Assets a;
    const auto cash = record_.number(manual_path("Total_of_Cash_Savings_and_Checking_Accounts"));
    const auto investments = record_.number(manual_path("Net_Worth_of_Current_Investments"));
    // Keeps a question left blank apart from an answer of 0, which the plain amounts below cannot
    // show. Cash or investments decide it; child support and business or farm worth do not.
    a.reported = cash.has_value() || investments.has_value();
    a.cash_savings_checking = cash.value_or(0);
    a.investments_net_worth = investments.value_or(0);
    a.child_support_received = record_.number(manual_path("Child_Support_Received")).value_or(0);
    a.business_farm_net_worth = record_.number(manual_path("Net_Worth_of_Businesses_and_Investment_Farms")).value_or(0);
    return a;
  }

  // The family size reported on the form, else the processor's assumed one,
  // else the tax return's exemptions.
  int family_size() const {
    for (const std::string& path : {"/" + who_ + "/non_financial/Updated_Family_Size",
                                    "/FPS/" + who_ + "/Assumed_Family_Size",
                                    "/" + who_ + "/financial_ftim/Number_of_exemptions"}) {
      const auto size = record_.number(path);
      // A size of 0 or less is treated like a blank, and the next source is tried.
      if (size && *size > 0) return static_cast<int>(*size);
    }
    // The person alone, so the result is at least 1.
    return 1;
  }

  bool received_eitc() const {
    // The credit may stand under either of two field names, both in the manual section; a yes in
    // one is enough. A blank answer compares unequal to yes.
    return answer("Earned_Income_Tax_Credit_Received_During_Tax_Year") == kYes || answer("Received_EIC") == kYes;
  }

 private:
  std::string manual_path(const char* name) const { return "/" + who_ + "/financial_manual/" + name; }

  const IsirRecord& record_;
  std::string who_;
};

// Marital status answers. The student: 2 married, 3 remarried. The
// parents: 2 unmarried and living together, 3 married, 4 remarried (two
// parents in the household); the others are one parent.
bool student_married(std::string_view status) { return status == "2" || status == "3"; }
// A blank status is passed in as an empty string and so counts as not together.
bool parents_together(std::string_view status) { return status == "2" || status == "3" || status == "4"; }

bool files_as_single_parent(const TaxFiler& f) {
  return f.filing_status == FilingStatus::head_of_household || f.filing_status == FilingStatus::surviving_spouse;
}

}  // namespace

// Callers should look at state before using inputs, since the early returns leave them unfilled. A
// provisional application gets its inputs filled just like a complete one.
IsirApplication read_application(const IsirRecord& record) {
  IsirApplication out;
  const std::optional<std::string_view> model = record.text("/transaction/Dependency_Model");
  if (!model) {
    out.reason = "no application in the record";
    return out;
  }
  // D dependent, I independent, Z provisionally independent; X and Y are
  // dependent and independent records the processor rejected.
  if (*model == "X" || *model == "Y") {
    out.state = ApplicationState::rejected;
    const auto codes = record.text("/matches/Reject_Reason_Codes");
    out.reason = "rejected by the processor (reject codes " + std::string(codes.value_or("none")) + ")";
    return out;
  }
  // A model outside the known letters is reported as rejected, so that it does not slip into the
  // independent branch below, which takes whatever is not D.
  if (*model != "D" && *model != "I" && *model != "Z") {
    out.state = ApplicationState::rejected;
    out.reason = "unknown dependency model \"" + std::string(*model) + "\"";
    return out;
  }
  if (*model == "Z") {
    // Independence not yet confirmed (reject code 1); any further reject
    // leaves no SAI at all.
    const std::string codes(record.text("/matches/Reject_Reason_Codes").value_or(""));
    // Looks for any character other than 1 and blank. An empty list or "1" stays provisional,
    // while "1 5" is rejected because of the 5.
    if (codes.find_first_not_of("1 ") != std::string::npos) {
      out.state = ApplicationState::rejected;
      out.reason = "rejected by the processor (reject codes " + codes + ")";
      return out;
    }
    out.state = ApplicationState::provisional;
    out.reason = "provisional: the student's independence awaits the school's determination";
  } else {
    out.state = ApplicationState::complete;
  }

  SaiInputs& in = out.inputs;
  // All four are set up whatever the model; a Person reads nothing until asked, and one without
  // fields yields a filer that is not present.
  const Person student(record, "student");
  const Person spouse(record, "student_spouse");
  const Person parent(record, "parent");
  const Person other_parent(record, "other_parent");
  in.student = student.tax_filer();
  // Passed as a Source without a transferred name, so the manual field alone is read.
  in.student_grant_aid = student.amount({"College_Grant_and_Scholarship_Aid", nullptr});
  in.student_assets = student.assets();
  in.student_married = student_married(record.text("/student/non_financial/Marital_Status").value_or(""));
  // A dependent student's family size and state come from the parent's part of the record, and
  // in.spouse keeps its defaults.
  if (*model == "D") {
    in.formula = Formula::dependent;
    in.parent = parent.tax_filer();
    in.other_parent = other_parent.tax_filer();
    in.parent_assets = parent.assets();
    in.family_size = parent.family_size();
    in.state_of_residence = record.text("/parent/non_financial/State_of_Residence").value_or("");
    const bool one_parent = !parents_together(record.text("/parent/non_financial/Marital_Status").value_or(""));
    // Being one parent is not enough: a filing status of head of household or surviving spouse, or
    // the earned income credit, must support it. The filing status is taken from in.parent, which
    // has to be filled first.
    in.single_parent = one_parent && (files_as_single_parent(in.parent) || parent.received_eitc());
  } else {
    in.spouse = spouse.tax_filer();
    in.family_size = student.family_size();
    in.state_of_residence = record.text("/student/demographic/State_of_Residence").value_or("");
    // With dependents other than a spouse: the answer where given, else a
    // family larger than the student and a spouse.
    const auto dependents = record.text("/student/non_financial/Child_or_Other_Dependents");
    // An answer settles it, and anything but yes means none, however large the family. Without
    // one, a married student needs a family of 3 or more and an unmarried one 2 or more. This uses
    // student_married and family_size, so both must be set before.
    const bool with_dependents = dependents ? *dependents == kYes : in.family_size > (in.student_married ? 2 : 1);
    in.formula = with_dependents ? Formula::independent_with_dependents : Formula::independent_without_dependents;
    // Here the student is the parent in question, so the flag also needs dependents and an
    // unmarried student, besides the same filing status or credit test as for a parent.
    in.single_parent = with_dependents && !in.student_married &&
                       (files_as_single_parent(in.student) || student.received_eitc());
  }
  return out;
}

}  // namespace zor::aid
