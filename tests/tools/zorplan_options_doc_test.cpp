// docs/zorplan.md has a table of options for each zorplan command; the
// command table (zorplan/command_table.h) is what the program takes. Each
// command has its section, each option its row with its value form, and the
// docs name no option the command does not take.

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <string>
#include <utility>

#include "support/test_paths.h"
#include "zorplan/command_table.h"

namespace zor::tools {
namespace {

// An option and the form of its value ("" for a flag).
using OptionRow = std::pair<std::string, std::string>;

struct DocumentedCommand {
  std::string heading;  // "zorplan check PLAN"
  std::set<OptionRow> options;
};

// "`x`" -> "x", with the table's escaped bar "\|" as "|".
std::string code_text(std::string cell) {
  const std::size_t first = cell.find_first_not_of(' ');
  const std::size_t last = cell.find_last_not_of(' ');
  cell = first == std::string::npos ? "" : cell.substr(first, last - first + 1);
  if (cell.size() >= 2 && cell.front() == '`' && cell.back() == '`') cell = cell.substr(1, cell.size() - 2);
  for (std::size_t at; (at = cell.find("\\|")) != std::string::npos;) cell.replace(at, 2, "|");
  return cell;
}

// The cells of a table row "| a | b | c |", with "\|" kept inside a cell.
std::vector<std::string> cells(const std::string& line) {
  std::vector<std::string> out;
  std::string cell;
  for (std::size_t i = 1; i < line.size(); ++i) {
    if (line[i] == '\\' && i + 1 < line.size() && line[i + 1] == '|') {
      cell += "\\|";
      ++i;
    } else if (line[i] == '|') {
      out.push_back(cell);
      cell.clear();
    } else {
      cell += line[i];
    }
  }
  return out;
}

// The sections "### `zorplan NAME ...`" of the docs and their option rows.
std::map<std::string, DocumentedCommand> documented_commands() {
  std::ifstream docs(zortest::source_dir() + "/docs/zorplan.md");
  EXPECT_TRUE(docs) << "docs/zorplan.md";
  std::map<std::string, DocumentedCommand> out;
  DocumentedCommand* current = nullptr;
  for (std::string line; std::getline(docs, line);) {
    if (line.starts_with("#")) {
      current = nullptr;
      const std::string prefix = "### `zorplan ";
      if (line.starts_with(prefix) && line.back() == '`') {
        const std::string heading = line.substr(5, line.size() - 6);
        const std::string name = heading.substr(8, heading.find(' ', 8) - 8);
        current = &out[name];
        current->heading = heading;
      }
    } else if (current && line.starts_with("| `")) {
      const std::vector<std::string> row = cells(line);
      EXPECT_GE(row.size(), 3u) << line;
      if (row.size() >= 2) current->options.insert({code_text(row[0]), code_text(row[1])});
    }
  }
  return out;
}

TEST(ZorplanOptionsDoc, EveryCommandsOptionsAreDocumentedWithTheirValues) {
  const CommandLine command_line;
  const std::map<std::string, DocumentedCommand> documented = documented_commands();
  std::set<std::string> commands;
  for (const Subcommand& entry : subcommands()) {
    commands.insert(entry.name);
    const CLI::App* command = command_line.app().get_subcommand(entry.name);
    std::set<OptionRow> taken;
    for (const CLI::Option* option : command->get_options()) {
      if (option->get_positional() || option == command->get_help_ptr()) continue;
      taken.insert({option->get_name(), option->get_type_name()});
    }
    const auto section = documented.find(entry.name);
    if (section == documented.end()) {
      ADD_FAILURE() << "docs/zorplan.md has no section ### `zorplan " << entry.name << " ...`";
      continue;
    }
    const std::string heading = std::string("zorplan ") + entry.name + (*entry.arguments ? " " : "") + entry.arguments;
    EXPECT_EQ(section->second.heading, heading);
    EXPECT_EQ(section->second.options, taken) << "the options of " << entry.name;
  }
  for (const auto& [name, section] : documented) {
    EXPECT_TRUE(commands.count(name)) << "docs/zorplan.md documents a command zorplan does not have: " << name;
  }
}

}  // namespace
}  // namespace zor::tools
