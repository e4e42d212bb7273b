#pragma once

// zorplan's commands as one table: each entry names a command, the
// arguments of its synopsis and what it does, and adds its options to the
// command line (CLI11). The help texts, the option checks and the docs'
// option tables (checked by a test) all come from this table; a new
// command is one more entry.

#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

namespace zor::tools {

// A command's work once its options are read; its exit status.
using CommandRun = std::function<int()>;

struct Subcommand {
  const char* name;
  // The arguments of its synopsis before the options: "PLAN", "[FILE]".
  const char* arguments;
  // What it does, as its help says it (lines of at most 66 characters).
  const char* about;
  // Adds its options and arguments to `command`; the run reads them.
  CommandRun (*define)(CLI::App& command);
};

// Every command, in the order the help lists them.
std::span<const Subcommand> subcommands();

// zorplan's command line, every command defined on it.
class CommandLine {
 public:
  CommandLine();
  CommandLine(const CommandLine&) = delete;
  CommandLine& operator=(const CommandLine&) = delete;

  // Reads the arguments (without the program's name); the run of the
  // command they ask for, or of the help it asks for. A bad command line
  // throws UsageError.
  CommandRun parse(const std::vector<std::string>& arguments);

  // `zorplan --help`: every command's synopsis, then what each does.
  std::string usage() const;

  const CLI::App& app() const { return app_; }

 private:
  CLI::App app_;
  std::map<std::string, CommandRun> runs_;
};

// "[--date YYYY-MM-DD]", "-o OUT", "[--strict]": how the synopsis shows an
// option (one of the group "Required" without brackets).
std::string synopsis_of(const CLI::Option& option);

}  // namespace zor::tools
