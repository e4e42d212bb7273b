#pragma once

// Field-by-field comparison of two plans, for round-trip tests: every
// difference is reported with the field's name.

#include "input/plan.h"

namespace zortest {

// Adds a test failure for every field in which the plans differ (doubles
// compared exactly, the sign of zero included).
void expect_same_plan(const zor::Plan& expected, const zor::Plan& actual);

}  // namespace zortest
