// Fuzzes the field and record decoding: any bytes, read as a number field, a
// master record, a funding record, a children record and a whole set of
// files, must decode or end with the program's own run-time error, never
// crash. Two rules are checked on the way: blanks, tabs, line feeds and
// carriage returns do not change a number wherever they stand, and a child
// name is at most 31 characters without a blank, none of them above code 223
// (every code above 96 was lowered by 32).

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "input/input_files.h"
#include "input/plan.h"

namespace {

void require(bool holds, const char* what) {
  if (!holds) {
    std::fprintf(stderr, "decode_fuzz: %s\n", what);
    std::abort();
  }
}

template <typename Read>
void tolerate_run_errors(Read&& read) {
  try {
    read();
  } catch (const zor::RunError&) {
  }
}

bool same_number(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

void check_number(std::string_view bytes) {
  const double value = zor::decode_number(bytes);
  std::string spread;
  const char skipped[] = {' ', '\t', '\n', '\r'};
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    spread += skipped[i % 4];
    spread += bytes[i];
  }
  require(same_number(zor::decode_number(spread), value), "a skipped character changed a number");
  tolerate_run_errors([&] { require(same_number(zor::decode_single(bytes), static_cast<float>(value)), "a single is not the stored number"); });
}

void check_name(std::string_view bytes) {
  const std::string name = zor::decode_child_name(bytes);
  require(name.size() <= 31, "a name longer than its field");
  for (char c : name) {
    require(c != ' ', "a blank in a name");
    require(static_cast<unsigned char>(c) <= 223, "a name character above 223");
  }
}

void decode_all_fields(std::string_view bytes) {
  using namespace zor;
  check_number(bytes);
  tolerate_run_errors([&] { (void)decode_int16(bytes); });
  tolerate_run_errors([&] { (void)decode_run_settings(bytes); });
  check_name(bytes);
  const FundingRecord record(bytes);
  tolerate_run_errors([&] { (void)record.year_of_school_at_start(); });
  tolerate_run_errors([&] { (void)record.school_start_year_number(); });
  tolerate_run_errors([&] { (void)record.student_starting_balance(); });
  tolerate_run_errors([&] { (void)record.student_growth_rate(); });
  tolerate_run_errors([&] { (void)record.trust_assets(); });
  tolerate_run_errors([&] { (void)record.trust_yield(); });
  tolerate_run_errors([&] { (void)record.pre_school_gifts(); });
  tolerate_run_errors([&] { (void)record.parental_growth_rate(); });
  tolerate_run_errors([&] { (void)record.inflation_rate(); });
  for (int k = 1; k <= kCostGroups; ++k) tolerate_run_errors([&] { (void)record.cost_group(k); });
  for (int j = 1; j <= kDepositYears; ++j) tolerate_run_errors([&] { (void)record.annual_deposit(j); });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  decode_all_fields(bytes);
  // The same bytes as three whole files.
  const std::size_t third = size / 3;
  zor::PlanFiles files{std::string(bytes.substr(0, third)), std::string(bytes.substr(third, third)),
                       std::string(bytes.substr(2 * third))};
  try {
    (void)zor::decode_plan(files);
  } catch (const zor::RunError&) {
  } catch (const zor::PlanError&) {
  }
  return 0;
}
