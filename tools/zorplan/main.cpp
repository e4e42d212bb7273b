// zorplan: a family's plan without the main program.
//
//   zorplan new [FILE] [--force] [--preset NAME]
//                                    a commented sample plan (TOML)
//   zorplan check PLAN [--date YYYY-MM-DD] [--strict]
//                                    the plan's errors and warnings
//   zorplan write PLAN [-C DIR] [--date YYYY-MM-DD] [--strict]
//                                    the plan into zor.mst, children.zor, funding.zor
//   zorplan show [-C DIR]            the files' plan as TOML
//   zorplan export [-C DIR] [--date YYYY-MM-DD] --format csv|json [-o FILE]
//                                    the model's numbers, year by year
//   zorplan summary (PLAN | -C DIR) [--date YYYY-MM-DD] [--format text|json|csv]
//                                    the family's costs, what the plan pays, what closes a shortfall
//   zorplan solve (PLAN | -C DIR) [--child N] [--from YEAR] [--to YEAR] [--date YYYY-MM-DD] [--format text|json]
//                                    the level yearly deposit that leaves no shortage
//   zorplan risk PLAN [--paths N] [--seed S] [--target T] [--format text|json] ...
//                                    the chance the plan pays, over market paths
//   zorplan compare PLAN [--date YYYY-MM-DD] [--format text|json|csv]
//                                    the plan's scenarios side by side
//   zorplan presets [--format text|json]
//                                    the school-type presets
//   zorplan report PLAN... -o OUT [--date YYYY-MM-DD] [--planner NAME] [--firm NAME] [--jobs N]
//                                    a client report (PDF) per plan

#include <ctime>
#include <filesystem>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/calendar_date.h"
#include "base/run_error.h"
#include "base/terminal_text.h"
#include "common/tool_files.h"
#include "planfile/plan_toml.h"
#include "platform/file_replacement.h"
#include "platform/standard_descriptors.h"
#include "zorplan/plan_commands.h"
#include "zorplan/plan_export.h"
#include "zorplan/plan_files.h"
#include "zorplan/report_command.h"
#include "zorplan/scenario_commands.h"
#include "zorplan/summary_commands.h"
#include "zorplan/risk_command.h"
#include "zorplan/aid_commands.h"

namespace {

constexpr const char* kUsage =
    "usage: zorplan new [FILE] [--force] [--preset NAME]\n"
    "       zorplan check PLAN [--date YYYY-MM-DD] [--strict]\n"
    "       zorplan write PLAN [-C DIR] [--date YYYY-MM-DD] [--strict]\n"
    "       zorplan show [-C DIR]\n"
    "       zorplan export [-C DIR] [--date YYYY-MM-DD] --format csv|json [-o FILE]\n"
    "       zorplan summary (PLAN | -C DIR) [--date YYYY-MM-DD] [--format text|json|csv]\n"
    "       zorplan solve (PLAN | -C DIR) [--child N] [--from YEAR] [--to YEAR]\n"
    "                     [--date YYYY-MM-DD] [--format text|json]\n"
    "       zorplan risk PLAN [--paths N] [--seed S] [--target T] [--format text|json]\n"
    "                    [--date YYYY-MM-DD] [--threads N] [--mode lognormal|historical]\n"
    "                    [--from YEAR] [--to YEAR] [--scenario NAME] [--no-deposits]\n"
    "       zorplan compare PLAN [--date YYYY-MM-DD] [--format text|json|csv]\n"
    "       zorplan presets [--format text|json]\n"
    "       zorplan report PLAN... -o OUT [--date YYYY-MM-DD] [--planner NAME]\n"
    "                      [--firm NAME] [--jobs N] [--paper letter|a4]\n"
    "\n"
    "  new      writes a commented sample plan (TOML) to FILE, or to standard\n"
    "           output (FILE left out or \"-\"); an existing FILE is kept unless\n"
    "           --force is given; --preset NAME fills every child's costs\n"
    "           from a school-type preset (see presets)\n"
    "  check    lists what the report program would refuse in the plan PLAN\n"
    "           (TOML, or JSON; \"-\" for standard input) on --date (default:\n"
    "           today), and what it would do with values that were probably not\n"
    "           meant; exit status 1 on an error, or with --strict on a warning\n"
    "  write    checks PLAN as check does, prints the warnings, and encodes it\n"
    "           into zor.mst, children.zor and funding.zor of DIR (default: the\n"
    "           current folder), keeping every byte of them that the plan does\n"
    "           not set; on an error (with --strict also on a warning) no file\n"
    "           is touched\n"
    "  show     prints the plan that the files of DIR hold, as TOML\n"
    "  export   runs the model on the files of DIR without printing and writes\n"
    "           its numbers per child and plan year as CSV or JSON; --date sets\n"
    "           the current date (default: today), -o a file (default: standard\n"
    "           output)\n"
    "  summary  for each child and the family: the costs in today's money and\n"
    "           when paid, what the plan pays of them, the shortfall or surplus,\n"
    "           and the one sum now or the level yearly (and monthly) deposit\n"
    "           until school that closes a shortfall, with their assumptions\n"
    "  solve    the smallest whole-unit level yearly deposit from --from to --to\n"
    "           (default: this year to the year before school) that leaves the\n"
    "           child (--child N) or every child in file order no shortage,\n"
    "           checked by running the model again with it\n"
    "  risk     runs PLAN over market paths (default 10000; uncertain returns and\n"
    "           cost inflation, the report's own rules): per child and for the\n"
    "           family the chance that every school year is paid, the shortfall\n"
    "           at the 5th to 95th percentile and the yearly deposit, on top of the\n"
    "           plan's, for the --target chance (0.9) from --from to --to\n"
    "           (default: this year to the year before school, within the saving\n"
    "           years); the same --seed gives the same figures; JSON adds the\n"
    "           yearly balances; --scenario NAME runs the plan's scenario NAME\n"
    "           (its changes and its own [scenarios.risk] settings)\n"
    "  compare  the summary's figures of the plan and of each of its\n"
    "           [[scenarios]] side by side, with each one's difference to the\n"
    "           plan as written\n"
    "  presets  lists the school-type presets: published yearly costs and\n"
    "           their growth, for new --preset and a scenario's preset\n"
    "  report   writes a client report per plan as PDF: a cover, the family\n"
    "           summary, the scenario table, then the exact report's pages;\n"
    "           OUT is the PDF for one plan, a folder for several (one\n"
    "           NAME.pdf per NAME.toml, made in parallel); the exit status\n"
    "           is the number of plans that failed (at most 125)\n";

using zor::tools::UsageError;

struct Arguments {
  std::vector<std::string> positional;
  std::string folder = ".";
  std::string date;
  std::string format;
  std::string output;
  bool force = false;
};

Arguments parse_arguments(const std::vector<std::string>& args) {
  Arguments out;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    auto value = [&]() -> const std::string& {
      if (i + 1 >= args.size()) throw UsageError(arg + " needs a value");
      return args[++i];
    };
    if (arg == "-C") {
      out.folder = value();
    } else if (arg == "--date") {
      out.date = value();
    } else if (arg == "--format") {
      out.format = value();
    } else if (arg == "-o") {
      out.output = value();
    } else if (arg == "--force") {
      out.force = true;
    } else if (arg.size() > 1 && arg[0] == '-') {  // "-" alone is standard input or output
      throw UsageError("unknown option " + arg);
    } else {
      out.positional.push_back(arg);
    }
  }
  return out;
}

void allow_only(const Arguments& a, const std::string& command, bool folder, bool date, bool format, bool output,
                bool force, std::size_t positional) {
  if ((!folder && a.folder != ".") || (!date && !a.date.empty()) || (!format && !a.format.empty()) ||
      (!output && !a.output.empty()) || (!force && a.force)) {
    throw UsageError("an option that " + command + " does not take");
  }
  if (a.positional.size() > positional) throw UsageError("too many arguments for " + command);
}

// The year of a date YYYY-MM-DD, checked as a calendar date by the one
// date reader of every program.
std::int16_t year_of(const std::string& date) {
  const std::optional<zor::CalendarDate> parsed = zor::parse_date(date);
  if (!parsed) throw UsageError("--date needs an existing date YYYY-MM-DD, not \"" + date + "\"");
  return static_cast<std::int16_t>(parsed->year);
}

std::int16_t this_year() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return static_cast<std::int16_t>(local.tm_year + 1900);
}

void put_out(const std::string& output, const std::string& text) {
  if (output.empty() || output == "-") {
    zor::tools::write_standard_output(text);
  } else {
    zor::replace_file(output, text);
  }
}

// The files of the folder, at least one of which must be there.
zor::PlanFiles existing_files(const std::string& folder) {
  bool found = false;
  zor::PlanFiles files = zor::tools::read_plan_files(folder, &found);
  if (!found) throw std::runtime_error("no zor.mst, children.zor or funding.zor in " + folder);
  return files;
}

int command_show(const Arguments& a) {
  allow_only(a, "show", true, false, false, false, false, 0);
  put_out("", zor::write_plan_toml(zor::tools::readable_plan(existing_files(a.folder))));
  return 0;
}

int command_export(const Arguments& a) {
  allow_only(a, "export", true, true, true, true, false, 0);
  if (a.format != "csv" && a.format != "json") throw UsageError("export needs --format csv or --format json");
  const std::int16_t year = a.date.empty() ? this_year() : year_of(a.date);
  const zor::PlanFiles files = existing_files(a.folder);
  zor::tools::check_fields_decode(files);
  const auto data = zor::tools::run_export(files, year);
  put_out(a.output, a.format == "csv" ? zor::tools::export_csv(data) : zor::tools::export_json(data));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Before anything is opened: a closed standard descriptor must not make
  // the next file opened the output or the messages.
  if (!zor::fill_closed_standard_descriptors()) return 1;
  const std::vector<std::string> args(argv + 1, argv + argc);
  try {
    if (args.empty()) throw UsageError("which command?");
    const std::string& command = args[0];
    if (command == "-h" || command == "--help" || command == "help") {
      zor::tools::write_standard_output(kUsage);
      return 0;
    }
    if (command == "check") return zor::tools::check_command({args.begin() + 1, args.end()}, std::cout, std::cerr);
    if (command == "write") return zor::tools::write_command({args.begin() + 1, args.end()}, std::cerr);
    if (command == "summary") return zor::tools::summary_command({args.begin() + 1, args.end()}, std::cout, std::cerr);
    if (command == "solve") return zor::tools::solve_command({args.begin() + 1, args.end()}, std::cout, std::cerr);
    if (command == "risk") return zor::tools::risk_command({args.begin() + 1, args.end()}, std::cout, std::cerr);
    if (command == "new") return zor::tools::new_command({args.begin() + 1, args.end()}, std::cerr);
    if (command == "compare") return zor::tools::compare_command({args.begin() + 1, args.end()}, std::cout, std::cerr);
    if (command == "presets") return zor::tools::presets_command({args.begin() + 1, args.end()}, std::cout, std::cerr);
    if (command == "report") return zor::tools::report_command({args.begin() + 1, args.end()}, std::cerr);
    if (command == "aid") return zor::tools::aid_command({args.begin() + 1, args.end()}, std::cout, std::cerr);
    if (command == "colleges") return zor::tools::colleges_command({args.begin() + 1, args.end()}, std::cout, std::cerr);
    const Arguments rest = parse_arguments(std::vector<std::string>(args.begin() + 1, args.end()));
    if (command == "show") return command_show(rest);
    if (command == "export") return command_export(rest);
    throw UsageError("unknown command \"" + command + "\"");
  } catch (const UsageError& e) {
    // Every message is shown escaped: a plan's name or a path may hold
    // control bytes that must not reach the terminal.
    return zor::tools::usage_error(e, std::cerr);
  } catch (const std::exception& e) {
    std::cerr << "zorplan: " << zor::terminal_text(e.what()) << "\n";
    return 1;
  }
}
