// zorplan: a family's plan without the main program. Its commands, their
// options and its help are the table of zorplan/command_table.cpp.

#include <iostream>
#include <string>
#include <vector>

#include "base/terminal_text.h"
#include "platform/standard_descriptors.h"
#include "zorplan/command_table.h"
#include "zorplan/plan_commands.h"

int main(int argc, char** argv) {
  // Before anything is opened: a closed standard descriptor must not make
  // the next file opened the output or the messages.
  if (!zor::fill_closed_standard_descriptors()) return 1;
  try {
    zor::tools::CommandLine command_line;
    const zor::tools::CommandRun run = command_line.parse(std::vector<std::string>(argv + 1, argv + argc));
    return run();
  } catch (const zor::tools::UsageError& e) {
    // Every message is shown escaped: a plan's name or a path may hold
    // control bytes that must not reach the terminal.
    return zor::tools::usage_error(e, std::cerr);
  } catch (const std::exception& e) {
    std::cerr << "zorplan: " << zor::terminal_text(e.what()) << "\n";
    return 1;
  }
}
