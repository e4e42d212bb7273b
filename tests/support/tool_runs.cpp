/*
 * Puts the tool's full path in front of the arguments as argv[0] and leaves the running and
 * capturing to run_process.
 */
#include "support/tool_runs.h"

#include "support/test_paths.h"

namespace zortest {

std::string tool_binary(const std::string& name) { return binary_dir() + "/tools/" + name; }

ProcessResult run_tool(const std::string& name, const std::vector<std::string>& arguments,
                       const ProcessOptions& options) {
  std::vector<std::string> argv = {tool_binary(name)};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return run_process(argv, options);
}

}  // namespace zortest
