#pragma once

// A small made-up family for runs of the whole program: Ivo, in his second
// year of school, and Lotte, who starts in a few years and takes over what
// is left in Ivo's accounts.

#include "input/plan.h"

namespace zortest {

zor::Plan small_family();

}  // namespace zortest
