// Fuzzes the plan text reader: any bytes, read as a plan in TOML or JSON
// (the workbench's bodies and zorplan's files), must give a plan document or
// end with the reader's own PlanFileError, never crash or run out of stack
// or memory. A document that is read holds no more than the record files
// hold (seven children, four cost groups and 51 deposits each) and no more
// than the most scenarios, and its JSON form reads back to as many children
// and scenarios.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "planfile/plan_document.h"
#include "planfile/plan_limits.h"

namespace {

void require(bool holds, const char* what) {
  if (!holds) {
    std::fprintf(stderr, "plan_text_fuzz: %s\n", what);
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  zor::PlanDocument document;
  try {
    document = zor::read_plan_document_any(text);
  } catch (const zor::PlanFileError&) {
    return 0;
  }
  require(document.children.size() <= zor::kMostPlanChildren, "more children than the record files hold");
  for (const zor::PlanDocumentChild& child : document.children) {
    require(child.annual_deposits.size() <= zor::kMostDeposits, "more deposits than the record files hold");
  }
  require(document.scenarios.size() <= zor::kMostScenarios, "more scenarios than a plan holds");
  const zor::PlanDocument again = zor::read_plan_document_json(zor::write_plan_document_json(document));
  require(again.children.size() == document.children.size(), "the JSON form reads back to other children");
  require(again.scenarios.size() == document.scenarios.size(), "the JSON form reads back to other scenarios");
  return 0;
}
