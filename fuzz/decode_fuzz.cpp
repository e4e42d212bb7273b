// Fuzzes the field and record decoding: any bytes, read as a master record,
// a funding record, a children record and a whole set of files, must decode
// or end with the program's own run-time error, never crash.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "input/input_files.h"
#include "input/plan.h"

namespace {

void decode_all_fields(std::string_view bytes) {
  using namespace zor;
  try {
    (void)decode_number(bytes);
  } catch (const RunError&) {
  }
  try {
    (void)decode_run_settings(bytes);
  } catch (const RunError&) {
  }
  (void)decode_child_name(bytes);
  const FundingRecord record(bytes);
  const auto each = [](auto&& read) {
    try {
      read();
    } catch (const RunError&) {
    }
  };
  each([&] { (void)record.year_of_school_at_start(); });
  each([&] { (void)record.school_start_year_number(); });
  each([&] { (void)record.student_starting_balance(); });
  each([&] { (void)record.student_growth_rate(); });
  each([&] { (void)record.trust_assets(); });
  each([&] { (void)record.trust_yield(); });
  each([&] { (void)record.pre_school_gifts(); });
  each([&] { (void)record.parental_growth_rate(); });
  each([&] { (void)record.inflation_rate(); });
  for (int k = 1; k <= kCostGroups; ++k) each([&] { (void)record.cost_group(k); });
  for (int j = 1; j <= kDepositYears; ++j) each([&] { (void)record.annual_deposit(j); });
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
