#pragma once

// Running the built companion tools (build/tools/NAME) from tests.

#include <string>
#include <vector>

#include "support/process.h"

namespace zortest {

std::string tool_binary(const std::string& name);

// Runs the tool with the arguments; its messages are in `err`.
ProcessResult run_tool(const std::string& name, const std::vector<std::string>& arguments,
                       const ProcessOptions& options = {});

}  // namespace zortest
