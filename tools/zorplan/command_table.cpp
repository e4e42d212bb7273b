/*
 * Declares zorplan's commands to CLI11 and turns a command line into a function to run. Each
 * define function makes an options object, binds the command's options to it and returns a run
 * that holds it; the CommandLine constructor calls them from kSubcommands and keeps the runs by
 * name. parse lets CLI11 fill the options, with the request read from the named settings in a
 * callback, and returns the run for the caller to call. Checks such as a missing PLAN wait until
 * the run. usage builds the help text from the same table and the options defined for it.
 */
#include "zorplan/command_table.h"

#include <algorithm>
#include <iostream>

#include "app/report_case.h"
#include "app/settings.h"
#include "common/tool_files.h"
#include "zorplan/aid_commands.h"
#include "zorplan/command_options.h"
#include "zorplan/plan_commands.h"
#include "zorplan/report_command.h"
#include "zorplan/risk_command.h"
#include "zorplan/scenario_commands.h"
#include "zorplan/summary_commands.h"

namespace zor::tools {

namespace {

// Where the synopsis of `zorplan --help` wraps.
constexpr std::size_t kUsageWidth = 79;
// A CLI11 group name: it puts an option under its own heading in the command's help and makes
// synopsis_of leave out the brackets. It does not make CLI11 demand the option; the runs of export
// and report check for it themselves.
constexpr const char* kRequired = "Required";

// An option that takes a value, read by `read` (which throws
// app::SettingError or UsageError on a value it does not take); given more
// than once, the last one counts.
CLI::Option* value_option(CLI::App& command, const std::string& name, const std::string& form,
                          const std::string& about, std::function<void(const std::string&)> read) {
  // The form becomes the CLI11 type name, which the help and synopsis_of show after the option, as
  // in --date YYYY-MM-DD. CLI11 does not check the value against it.
  return command.add_option_function<std::string>(name, std::move(read), about)
      ->type_name(form)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
}

void text_option(CLI::App& command, const std::string& name, const std::string& form, const std::string& about,
                 std::string& into) {
  // The callback keeps a reference to the string, so it must still exist when the command line is
  // parsed. The callers pass a field of the options object that the command's run holds.
  value_option(command, name, form, about, [&into](const std::string& text) { into = text; });
}

// "text|json|csv": the names as the synopsis shows them.
std::string choice_form(const std::vector<std::string>& names) {
  std::string form;
  // The bar goes before a name once form holds something: text, then text|json. The result is for
  // display; CLI11 is not given the list to check values against.
  for (const std::string& name : names) form += (form.empty() ? "" : "|") + name;
  return form;
}

// An option that gives the request's setting `name` (--child 2 is the
// setting child, "2"); the request is read from them all once the command
// line is read (read_request).
CLI::Option* setting_option(CLI::App& command, app::NamedSettings& settings, const std::string& name,
                            const std::string& form, const std::string& about) {
  // The setting has the option's name without the dashes, and parse relies on this when it looks
  // up the option of a refused setting. The settings are held by reference and must outlive the
  // parse; the name is copied, since callers pass temporaries.
  return value_option(command, "--" + name, form, about,
                      [&settings, name](const std::string& text) { settings.set(name, text); });
}

// The command's request read from its settings by the use case's parser,
// when CLI11 has read the whole command line: a setting it does not take
// is said as "--NAME needs ..." by CommandLine::parse.
template <class Options, class Read>
void read_request(CLI::App& command, const std::shared_ptr<Options>& o, Read read) {
  // CLI11 keeps one such callback per command and a second would replace the first, so new and
  // aid, which fill other fields, set their own instead of calling this. The read happens inside
  // app_.parse, so a SettingError from it reaches the handler there.
  command.callback([o, read] { o->request = read(o->settings); });
}

void folder_option(CLI::App& command, std::string& folder, const std::string& about) {
  value_option(command, "-C", "DIR", about, [&folder](const std::string& text) {
    // An empty folder stands for no -C in need_plan_or_folder, so an empty value is refused here
    // and cannot pass for an option left out.
    if (text.empty()) throw UsageError("-C needs a folder");
    folder = text;
  });
}

void plan_argument(CLI::App& command, std::string& plan) {
  // The empty type name keeps CLI11 from showing its own type word after PLAN in the help.
  command.add_option("PLAN", plan, "the plan: a TOML or JSON file, or - for standard input")->type_name("");
}

// Called from a run and not while parsing: by then parse has refused unknown options and extra
// arguments, so those are told first. An empty string counts as no plan.
void need_plan(const std::string& command, const std::string& plan) {
  if (plan.empty()) throw UsageError(command + " needs a PLAN");
}

// Each command's options are held by its run, which CLI11 fills while it
// reads the command line.
CommandRun define_new(CLI::App& command) {
  // parse returns a copy of the run; the shared pointer lets that copy see the same options that
  // CLI11 filled.
  const auto o = std::make_shared<NewOptions>();
  command.add_option("FILE", o->file, "the plan file to write (- or left out: standard output)")->type_name("");
  command.add_flag("--force", o->force, "write over an existing FILE");
  setting_option(command, o->settings, "date", "YYYY-MM-DD", "the current date (default: today)");
  // new has no request to read, so its callback fills only the date. Today's date is asked for
  // when the line is read, not when the command is defined.
  command.callback([o] { o->date = app::date_in(o->settings, app::today()); });
  text_option(command, "--preset", "NAME", "every child's costs from this school-type preset (see presets)",
              o->preset);
  return [o] { return new_command(*o, std::cerr); };
}

// --date and --strict: the check's request.
void check_options(CLI::App& command, const std::shared_ptr<CheckOptions>& o, const std::string& strict_about) {
  setting_option(command, o->settings, "date", "YYYY-MM-DD", "the current date (default: today)");
  // A flag brings no value, so its presence writes "true"; without it the setting stays unset when
  // check_request reads the settings.
  command.add_flag_callback("--strict", [o] { o->settings.set("strict", "true"); }, strict_about);
  read_request(command, o, [](const app::NamedSettings& s) { return app::check_request(s, app::today()); });
}

CommandRun define_check(CLI::App& command) {
  const auto o = std::make_shared<CheckOptions>();
  plan_argument(command, o->plan);
  check_options(command, o, "a warning fails the check too");
  return [o] {
    need_plan("check", o->plan);
    return check_command(*o, std::cout, std::cerr);
  };
}

CommandRun define_write(CLI::App& command) {
  // write shares the options type and the request of check and adds -C; the default folder "."
  // comes from CheckOptions.
  const auto o = std::make_shared<CheckOptions>();
  plan_argument(command, o->plan);
  folder_option(command, o->folder, "the folder of the three files (default: the current folder)");
  check_options(command, o, "a warning keeps the files as they are too");
  return [o] {
    need_plan("write", o->plan);
    return write_command(*o, std::cerr);
  };
}

CommandRun define_show(CLI::App& command) {
  const auto o = std::make_shared<FolderOptions>();
  folder_option(command, o->folder, "the folder of the three files (default: the current folder)");
  return [o] {
    // The status is fixed at 0, so a failure of show_command can reach the caller only as an
    // exception. The run of export does the same.
    show_command(*o);
    return 0;
  };
}

CommandRun define_export(CLI::App& command) {
  const auto o = std::make_shared<ExportOptions>();
  folder_option(command, o->folder, "the folder of the three files (default: the current folder)");
  setting_option(command, o->settings, "date", "YYYY-MM-DD", "the current date (default: today)");
  setting_option(command, o->settings, "format", choice_form(app::kExportFormats), "the form of the numbers (no default)")
      ->group(kRequired);
  text_option(command, "-o", "FILE", "the file to write (default: standard output)", o->output);
  read_request(command, o, [](const app::NamedSettings& s) { return app::export_request(s, app::today()); });
  return [o] {
    // CLI11 is not told that --format is needed, so an empty format is refused here, before
    // export_command starts.
    if (o->request.format.empty()) throw UsageError("export needs --format csv or --format json");
    export_command(*o);
    return 0;
  };
}

// summary and solve: the plan of PLAN or of the folder's files.
void summary_options(CLI::App& command, PlanSource& source, app::NamedSettings& settings,
                     const std::vector<std::string>& formats) {
  // PLAN and -C are both accepted while parsing; need_plan_or_folder, called in the run, refuses
  // both or neither. The caller still has to call read_request, since each command has its own
  // request type.
  plan_argument(command, source.plan);
  folder_option(command, source.folder, "read the plan from the three files of DIR instead of PLAN");
  setting_option(command, settings, "date", "YYYY-MM-DD", "the current date (default: today)");
  setting_option(command, settings, "format", choice_form(formats), "the form of the answer (default: text)");
}

void need_plan_or_folder(const std::string& command, const PlanSource& source) {
  // The sides are equal when neither is given (true == true) and when both are (false == false),
  // and both cases are refused. PLAN alone gives false == true and passes.
  if (source.plan.empty() == source.folder.empty()) {
    throw UsageError(command + " needs a PLAN or -C DIR (one of them)");
  }
}

CommandRun define_summary(CLI::App& command) {
  const auto o = std::make_shared<SummaryOptions>();
  summary_options(command, o->source, o->settings, app::kSummaryFormats);
  read_request(command, o, [](const app::NamedSettings& s) { return app::summary_request(s, app::today()); });
  return [o] {
    need_plan_or_folder("summary", o->source);
    return summary_command(*o, std::cout, std::cerr);
  };
}

// --from and --to: the years of a deposit window.
void window_options(CLI::App& command, app::NamedSettings& settings) {
  // The defaults in these texts are not filled in here: a year left out is simply absent from the
  // settings that the request's parser reads. Both solve and risk use this pair.
  setting_option(command, settings, "from", "YEAR", "the first year of deposits (default: this year)");
  setting_option(command, settings, "to", "YEAR", "the last year of deposits (default: the year before school)");
}

CommandRun define_solve(CLI::App& command) {
  const auto o = std::make_shared<SolveOptions>();
  summary_options(command, o->source, o->settings, app::kSolveFormats);
  setting_option(command, o->settings, "child", "N", "only the child N in file order (default: every child)");
  window_options(command, o->settings);
  read_request(command, o, [](const app::NamedSettings& s) { return app::solve_request(s, app::today()); });
  return [o] {
    need_plan_or_folder("solve", o->source);
    return solve_command(*o, std::cout, std::cerr);
  };
}

CommandRun define_risk(CLI::App& command) {
  const auto o = std::make_shared<RiskOptions>();
  app::NamedSettings& settings = o->settings;
  // risk defines no -C, so source.folder stays empty and the run asks for PLAN alone; compare does
  // the same.
  plan_argument(command, o->source.plan);
  setting_option(command, settings, "paths", "N", "the number of market paths (default: the plan's, or 10000)");
  setting_option(command, settings, "seed", "S", "the seed of the paths: the same seed, the same figures");
  setting_option(command, settings, "target", "T",
                 "the chance the deposits are solved for, 0.9 or 90% (default: 0.9)");
  setting_option(command, settings, "format", choice_form(app::kRiskFormats), "the form of the answer (default: text)");
  setting_option(command, settings, "date", "YYYY-MM-DD", "the current date (default: today)");
  setting_option(command, settings, "threads", "N", "the threads that run paths (default 0: one per core)");
  setting_option(command, settings, "mode", "lognormal|historical", "how the market paths are drawn (default: lognormal)");
  window_options(command, settings);
  setting_option(command, settings, "scenario", "NAME", "run the plan's scenario NAME");
  // This flag switches a setting off, so the two names differ: --no-deposits writes "false" to
  // solve_deposits. There is no option --solve_deposits, so parse would show a refusal of that
  // setting without dashes.
  command.add_flag_callback(
      "--no-deposits", [o] { o->settings.set("solve_deposits", "false"); }, "leave out the deposits for the target");
  read_request(command, o,
               [](const app::NamedSettings& s) { return app::risk_request(s, app::today(), app::kMostPaths); });
  return [o] {
    need_plan("risk", o->source.plan);
    return risk_command(*o, std::cout, std::cerr);
  };
}

CommandRun define_compare(CLI::App& command) {
  const auto o = std::make_shared<CompareOptions>();
  plan_argument(command, o->source.plan);
  setting_option(command, o->settings, "date", "YYYY-MM-DD", "the current date (default: today)");
  setting_option(command, o->settings, "format", choice_form(app::kCompareFormats),
                 "the form of the answer (default: text)");
  read_request(command, o, [](const app::NamedSettings& s) { return app::compare_request(s, app::today()); });
  return [o] {
    // A second plan does not get this far: PLAN takes one value here, and parse refuses the other
    // as too many arguments.
    if (o->source.plan.empty()) throw UsageError("compare needs one PLAN");
    return compare_command(*o, std::cout, std::cerr);
  };
}

CommandRun define_presets(CLI::App& command) {
  const auto o = std::make_shared<PresetsOptions>();
  setting_option(command, o->settings, "date", "YYYY-MM-DD", "the current date (default: today)");
  setting_option(command, o->settings, "format", choice_form(app::kPresetsFormats),
                 "the form of the list (default: text)");
  read_request(command, o, [](const app::NamedSettings& s) { return app::presets_request(s, app::today()); });
  return [o] { return presets_command(*o, std::cout, std::cerr); };
}

CommandRun define_aid(CLI::App& command) {
  const auto o = std::make_shared<AidOptions>();
  plan_argument(command, o->source.plan);
  folder_option(command, o->source.folder, "read the plan from the three files of DIR instead of PLAN");
  text_option(command, "--isir", "FILE", "the file of the processor's records (ISIR lines of 2026-27)", o->isir);
  setting_option(command, o->settings, "format", choice_form(app::kAidFormats), "the form of the answer (default: text)");
  setting_option(command, o->settings, "cost", "DOLLARS", "with --isir: a full-time year's cost of attendance, the Pell Grant at it");
  setting_option(command, o->settings, "date", "YYYY-MM-DD", "with a PLAN: the current date (default: today)");
  // Both requests from the same settings; the run takes the one its input asks for.
  command.callback([o] {
    // Both parsers see all the settings whichever input was given, so a value that either one
    // refuses ends the parse, even if the run would not have used that request.
    o->request = app::aid_request(o->settings);
    o->plan_request = app::plan_aid_request(o->settings, app::today());
  });
  return [o] {
    const bool plan = !o->source.plan.empty() || !o->source.folder.empty();
    // The sides are equal when there is no input at all (true == true) and when --isir comes with
    // a PLAN or -C (false == false). With --isir alone it is false == true and the run goes on.
    if (o->isir.empty() == !plan) throw UsageError("aid needs --isir FILE or a PLAN (or -C DIR), one of them");
    if (!o->isir.empty()) {
      // Asks the settings and not the request, because only they tell whether --date was given.
      if (o->settings.text("date")) throw UsageError("aid --isir takes no --date");
      return aid_command(*o, std::cout, std::cerr);
    }
    // At least one of PLAN and -C is present by now, so this can refuse only the two together.
    need_plan_or_folder("aid", o->source);
    if (o->request.cost) throw UsageError("aid PLAN takes no --cost");
    // plan_aid_command takes the options form that the plan commands share, so the source, the
    // settings and the plan's request are copied into one. The records' request is not passed on.
    return plan_aid_command(PlanAidOptions{o->source, o->settings, o->plan_request}, std::cout, std::cerr);
  };
}

CommandRun define_colleges(CLI::App& command) {
  const auto o = std::make_shared<CollegesOptions>();
  // TEXT goes into the settings as "text", so colleges_request reads it together with the options.
  // It takes one argument: a name of two words has to be quoted in the shell, or the second word
  // is refused as one argument too many.
  command.add_option_function<std::string>(
             "TEXT", [o](const std::string& text) { o->settings.set("text", text); },
             "a part of a name or a city, or a state's two letters")
      ->type_name("");
  setting_option(command, o->settings, "id", "ID", "one college by its College Scorecard id, with its costs for each choice");
  setting_option(command, o->settings, "date", "YYYY-MM-DD", "with --id: the current date (default: today)");
  setting_option(command, o->settings, "format", choice_form(app::kAidFormats), "the form of the list (default: text)");
  read_request(command, o, [](const app::NamedSettings& s) { return app::colleges_request(s, app::today()); });
  return [o] { return colleges_command(*o, std::cout, std::cerr); };
}

CommandRun define_report(CLI::App& command) {
  const auto o = std::make_shared<ReportCommandOptions>();
  app::NamedSettings& settings = o->settings;
  // Bound to a vector, so PLAN takes any number of files here, unlike the single string of
  // plan_argument.
  command.add_option("PLAN", o->plans, "the plans, each a TOML or JSON file (- for standard input)")->type_name("");
  text_option(command, "-o", "OUT", "the PDF for one plan, a folder for several", o->output);
  // text_option returns nothing, so the option is fetched again by name to be put in the group.
  command.get_option("-o")->group(kRequired);
  setting_option(command, settings, "date", "YYYY-MM-DD", "the current date (default: today)");
  setting_option(command, settings, "planner", "NAME", "the planner named on the cover");
  setting_option(command, settings, "firm", "NAME", "the firm named on the cover");
  setting_option(command, settings, "jobs", "N", "the plans made at once (default: one per core)");
  setting_option(command, settings, "paper", choice_form(app::kPaperNames), "the paper size (default: letter)");
  read_request(command, o, [](const app::NamedSettings& s) { return app::client_report_request(s, app::today()); });
  return [o] {
    // CLI11 is not told that either is needed. With both missing, the plans are asked for first.
    if (o->plans.empty()) throw UsageError("report needs at least one PLAN");
    if (o->output.empty()) throw UsageError("report needs -o OUT (the PDF, or a folder for several plans)");
    return report_command(*o, std::cerr);
  };
}

// The order here is the order of the usage text. usage skips positional arguments when it lists
// options, so they show in the synopsis only if the arguments string names them; the other options
// are added from their definitions. A line break in a description is kept, and usage indents the
// line after it, so the text here needs no leading spaces.
const Subcommand kSubcommands[] = {
    {"new", "[FILE]",
     "writes a commented sample plan (TOML) to FILE, or to standard\n"
     "output (FILE left out or \"-\"); an existing FILE is kept unless\n"
     "--force is given; --preset NAME fills every child's costs\n"
     "from a school-type preset (see presets); the family is dated\n"
     "from --date (default: today): the elder child starts next year",
     define_new},
    {"check", "PLAN",
     "lists what the report program would refuse in the plan PLAN\n"
     "(TOML, or JSON; \"-\" for standard input) on --date (default:\n"
     "today), and what it would do with values that were probably not\n"
     "meant; exit status 1 on an error, or with --strict on a warning",
     define_check},
    {"write", "PLAN",
     "checks PLAN as check does, prints the warnings, and encodes it\n"
     "into zor.mst, children.zor and funding.zor of DIR (default: the\n"
     "current folder), keeping every byte of them that the plan does\n"
     "not set; on an error (with --strict also on a warning) no file\n"
     "is touched",
     define_write},
    {"show", "", "prints the plan that the files of DIR hold, as TOML", define_show},
    {"export", "",
     "runs the model on the files of DIR without printing and writes\n"
     "its numbers per child and plan year as CSV or JSON; --date sets\n"
     "the current date (default: today), -o a file (default: standard\n"
     "output)",
     define_export},
    {"summary", "(PLAN | -C DIR)",
     "for each child and the family: the costs in today's money and\n"
     "when paid, what the plan pays of them, the shortfall or surplus,\n"
     "and the one sum now or the level yearly (and monthly) deposit\n"
     "until school that closes a shortfall, with their assumptions",
     define_summary},
    {"solve", "(PLAN | -C DIR)",
     "the smallest whole-unit level yearly deposit from --from to --to\n"
     "(default: this year to the year before school) that leaves the\n"
     "child (--child N) or every child in file order no shortage,\n"
     "checked by running the model again with it",
     define_solve},
    {"risk", "PLAN",
     "runs PLAN over market paths (default 10000; uncertain returns and\n"
     "cost inflation, the report's own rules): per child and for the\n"
     "family the chance that every school year is paid, the shortfall\n"
     "at the 5th to 95th percentile and the yearly deposit, on top of the\n"
     "plan's, for the --target chance (0.9) from --from to --to\n"
     "(default: this year to the year before school, within the saving\n"
     "years); the same --seed gives the same figures; JSON adds the\n"
     "yearly balances; --scenario NAME runs the plan's scenario NAME\n"
     "(its changes and its own [scenarios.risk] settings)",
     define_risk},
    {"compare", "PLAN",
     "the summary's figures of the plan and of each of its\n"
     "[[scenarios]] side by side, with each one's difference to the\n"
     "plan as written",
     define_compare},
    {"presets", "",
     "lists the school-type presets: published yearly costs and\n"
     "their growth, for new --preset and a scenario's preset, with\n"
     "each cost grown by its growth to the year of --date (default:\n"
     "today), the cost a preset fills in",
     define_presets},
    {"report", "PLAN...",
     "writes a client report per plan as PDF: a cover, the family\n"
     "summary, the scenario table, then the exact report's pages;\n"
     "OUT is the PDF for one plan, a folder for several (one\n"
     "NAME.pdf per NAME.toml, made in parallel); the exit status\n"
     "is the number of plans that failed (at most 125)",
     define_report},
    {"aid", "(--isir FILE | PLAN | -C DIR)",
     "for each of the federal processor's records in FILE (2026-27): the\n"
     "formula, the Student Aid Index (or none, with the reason), every\n"
     "figure the formula computes and the Pell indicators; --cost gives\n"
     "the Pell Grant of a full-time year at that cost of attendance;\n"
     "of a PLAN with [family.finances]: each school year's SAI, Pell\n"
     "Grant and need, the deposits after the expected grants, and each\n"
     "child's student account held the other way",
     define_aid},
    {"colleges", "(TEXT | --id ID)",
     "the colleges whose name or city holds TEXT, or in the state TEXT\n"
     "names: published costs and the average net price by family income;\n"
     "--id: one college, with its costs for each choice of a child's plan",
     define_colleges},
};

// A lone "-" means standard input and is no option, hence the size test: "-" gives false, "-x"
// gives true.
bool is_option(const std::string& argument) { return argument.size() > 1 && argument[0] == '-'; }

// CLI11 says a missing value as "NAME: 1 required TYPE missing"; zorplan
// says "NAME needs a value". The option's name is what comes before ": ".
std::string missing_value_message(const CLI::ArgumentMismatch& e) {
  const std::string what = e.what();
  const std::size_t colon = what.find(": ");
  // "--date: 1 required YYYY-MM-DD missing" becomes "--date needs a value". A message without ": "
  // is passed on as it is.
  return colon == std::string::npos ? what : what.substr(0, colon) + " needs a value";
}

}  // namespace

// The span points into the table itself, which lives as long as the program.
std::span<const Subcommand> subcommands() { return kSubcommands; }

// Defines every command, whichever is asked for, because usage lists the options of them all. The
// options objects are made once here and parse does not reset them, so values from one parse are
// still there in a later one on the same CommandLine.
CommandLine::CommandLine() : app_("zorplan: a family's plan without the main program", "zorplan") {
  for (const Subcommand& entry : kSubcommands) {
    CLI::App* command = app_.add_subcommand(entry.name, entry.about);
    // Unknown options and extra arguments are said by parse() in
    // zorplan's words.
    command->allow_extras();
    runs_[entry.name] = entry.define(*command);
  }
}

// Reads the line and returns the work to do without doing it; a line it refuses throws UsageError.
// The runs that print help hold a pointer to this object or to one of its commands, so the
// CommandLine must outlive them.
CommandRun CommandLine::parse(const std::vector<std::string>& arguments) {
  if (arguments.empty()) throw UsageError("which command?");
  const std::string& name = arguments[0];
  // These words count only as the first argument. After a command, --help is left to CLI11, which
  // throws CallForHelp.
  if (name == "-h" || name == "--help" || name == "help") {
    return [this] {
      write_standard_output(usage());
      return 0;
    };
  }
  // Looked up before CLI11 sees the line, so an unknown command is told in zorplan's words. It
  // also means get_subcommand will find the name, as runs_ and app_ are filled from the same
  // table.
  const auto run = runs_.find(name);
  if (run == runs_.end()) throw UsageError("unknown command \"" + name + "\"");
  // CLI11 takes the arguments last first.
  std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());
  CLI::App* command = app_.get_subcommand(name);
  try {
    // The order of the handlers matters: CallForHelp and ArgumentMismatch derive from ParseError,
    // so the general handler has to follow them. A UsageError thrown while an option is read, as
    // for an empty -C, matches none of them and goes on to the caller.
    app_.parse(reversed);
  } catch (const CLI::CallForHelp&) {
    return [command] {
      write_standard_output(command->help("zorplan"));
      return 0;
    };
  } catch (const CLI::ArgumentMismatch& e) {
    throw UsageError(missing_value_message(e));
  } catch (const CLI::ParseError& e) {
    throw UsageError(e.what());
  } catch (const app::SettingError& e) {
    // Dashes are shown only if the command has an option of that name: a refused child is told as
    // --child, while text, which colleges takes as an argument, is told as text.
    const CLI::Option* option = command->get_option_no_throw("--" + e.setting());
    throw UsageError((option ? "--" + e.setting() : e.setting()) + " needs " + e.reason());
  }
  // Holds what allow_extras let through. An unknown option is told ahead of a surplus argument
  // even if it comes later: of b.toml and --foo, --foo is named. The request has been read by now,
  // so a refused setting is told before either.
  const std::vector<std::string> extra = command->remaining();
  const auto unknown = std::find_if(extra.begin(), extra.end(), is_option);
  if (unknown != extra.end()) throw UsageError("unknown option " + *unknown + " for " + name);
  if (!extra.empty()) throw UsageError("too many arguments for " + name);
  return run->second;
}

// A flag has no form and shows as [--strict]; an option with a value shows as [--date YYYY-MM-DD];
// one in the Required group has no brackets, as -o OUT in report.
std::string synopsis_of(const CLI::Option& option) {
  const std::string name = option.get_name();
  const std::string form = option.get_type_name();
  const std::string shown = form.empty() ? name : name + " " + form;
  return option.get_group() == kRequired ? shown : "[" + shown + "]";
}

std::string CommandLine::usage() const {
  std::string text;
  for (const Subcommand& entry : kSubcommands) {
    const CLI::App* command = app_.get_subcommand(entry.name);
    // "usage: " is seven characters and the later entries start with seven spaces, so zorplan
    // stands in the same column for each command.
    std::string line = std::string(text.empty() ? "usage: " : "       ") + "zorplan " + entry.name;
    if (*entry.arguments) line += std::string(" ") + entry.arguments;
    // The column just after the command's name and a space, where wrapped lines continue. In the
    // first entry, new is found at 15, so indent is 15 + 3 + 1 = 19.
    const std::size_t indent = line.find(entry.name) + std::string(entry.name).size() + 1;
    for (const CLI::Option* option : command->get_options()) {
      // Positional arguments are in entry.arguments already, and --help is mentioned once at the
      // end of the text.
      if (option->get_positional() || option == command->get_help_ptr()) continue;
      // An option the arguments show already: "(PLAN | -C DIR)".
      if (std::string(entry.arguments).find(option->get_name() + " ") != std::string::npos) continue;
      const std::string part = synopsis_of(*option);
      // The 1 is the space before the part. A line may fill all 79 columns; a part that would go
      // past them starts a new line and is itself not split.
      if (line.size() + 1 + part.size() > kUsageWidth) {
        text += line + "\n";
        // One short of indent, because the space before the part is still to be added: 18 spaces
        // and that one put the part at column 19.
        line = std::string(indent - 1, ' ');
      }
      line += " " + part;
    }
    text += line + "\n";
  }
  text += "\n";
  for (const Subcommand& entry : kSubcommands) {
    std::string name = entry.name;
    // Pads the name to 9 characters and leaves at least one space after it: new gets six, colleges
    // gets one. With the two spaces in front, the description starts at column 11.
    name.resize(std::max<std::size_t>(name.size() + 1, 9), ' ');
    std::string about = entry.about;
    // Puts 11 spaces after each line break, the 2 + 9 of the name column. The step of 12 passes
    // the break and those spaces, so the search goes on at the next line's first character. A name
    // longer than 8 characters would push its first line further right than this indent.
    for (std::size_t at = 0; (at = about.find('\n', at)) != std::string::npos; at += 12) about.insert(at + 1, 11, ' ');
    text += "  " + name + about + "\n";
  }
  text += "\nzorplan COMMAND --help lists the options of COMMAND.\n";
  return text;
}

}  // namespace zor::tools
