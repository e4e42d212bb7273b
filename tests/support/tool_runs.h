#pragma once

// Running the built tools and poppler's text tools from tests.

#include <filesystem>
#include <string>

namespace zortest {

// The built companion tool of that name (build/tools/NAME).
std::string tool_binary(const std::string& name);

// A fresh, empty folder under the build tree for one test.
std::filesystem::path fresh_folder(const std::string& name);

struct CommandResult {
  int status = -1;       // exit status, -1 when it did not exit normally
  std::string output;    // standard output and standard error, together
};

// Runs a shell command line (arguments must already be quoted).
CommandResult run_command(const std::string& command_line);

std::string quoted(const std::string& argument);
std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, const std::string& bytes);

}  // namespace zortest
