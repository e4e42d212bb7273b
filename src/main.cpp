// zorrep: the report program of the education funding planner. Reads the
// family's plan from zor.mst, children.zor and funding.zor in the working
// directory, prints the analysis on the printer and starts the main program.
// This file only reads the options and wires the platform to the driver.

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

#include "base/terminal_text.h"
#include "driver/run_driver.h"
#include "platform/plan_file_set.h"
#include "platform/posix_platform.h"
#include "platform/standard_descriptors.h"

namespace {

constexpr const char* kVersion = "zorrep 0.1.0";
constexpr int kOutputError = 1;
constexpr int kUsageError = 2;
constexpr int kRunError = 255;

constexpr const char* kUsage =
    "Usage: zorrep [OPTION]...\n"
    "Prints the education funding analysis of the family plan in the working\n"
    "directory (zor.mst, children.zor, funding.zor) and then starts the main\n"
    "program ZOR.EXE.\n"
    "\n"
    "  -C, --directory DIR      work in DIR instead of the current directory\n"
    "      --printer PATH       send the printer output to PATH; - is standard\n"
    "                           output (the default)\n"
    "      --date YYYY-MM-DD    report as of this date instead of today\n"
    "      --main-program PATH  start PATH at the end instead of ./ZOR.EXE\n"
    "      --no-main-program    start no main program at the end\n"
    "      --help               show this help and exit\n"
    "      --version            show the version and exit\n"
    "\n"
    "A relative PATH is taken within DIR.\n"
    "\n"
    "Exit status: 0 after the run; 1 when the help or the version cannot be\n"
    "written; 2 for a usage error or a printer that is one of the run's input\n"
    "files; 255 after a run-time error (the message is on standard error);\n"
    "128 + N when ended by signal N.\n";

struct Options {
  std::optional<std::string> directory;
  zor::PosixPlatform::Options platform;
  bool main_program_named = false;
  bool no_main_program = false;
  bool help = false;
  bool version = false;
};

struct UsageError {
  std::string message;
};

Options parse_options(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    std::optional<std::string> inline_value;
    if (arg.starts_with("--")) {
      if (const auto eq = arg.find('='); eq != std::string_view::npos) {
        inline_value = std::string(arg.substr(eq + 1));
        arg = arg.substr(0, eq);
      }
    } else if (arg.starts_with("-C") && arg.size() > 2) {
      inline_value = std::string(arg.substr(2));
      arg = "-C";
    }
    const auto value = [&]() -> std::string {
      if (inline_value) return *inline_value;
      if (i + 1 >= argc) throw UsageError{"option " + std::string(arg) + " needs a value"};
      return argv[++i];
    };
    const auto no_value = [&] {
      if (inline_value) throw UsageError{"option " + std::string(arg) + " takes no value"};
    };
    if (arg == "-C" || arg == "--directory") {
      options.directory = value();
      if (options.directory->empty()) throw UsageError{"the directory is empty"};
    } else if (arg == "--printer") {
      options.platform.printer_path = value();
      if (options.platform.printer_path.empty()) throw UsageError{"the printer path is empty"};
    } else if (arg == "--date") {
      const std::string text = value();
      options.platform.date = zor::parse_date(text);
      if (!options.platform.date) throw UsageError{"not a date of the form YYYY-MM-DD: " + text};
    } else if (arg == "--main-program") {
      options.platform.main_program.kind = zor::MainProgram::Kind::kNamed;
      options.platform.main_program.path = value();
      if (options.platform.main_program.path.empty()) throw UsageError{"the main program path is empty"};
      options.main_program_named = true;
    } else if (arg == "--no-main-program") {
      no_value();
      options.no_main_program = true;
    } else if (arg == "--help") {
      no_value();
      options.help = true;
    } else if (arg == "--version") {
      no_value();
      options.version = true;
    } else if (arg.starts_with("-")) {
      throw UsageError{"unknown option " + std::string(argv[i])};
    } else {
      throw UsageError{"unexpected argument " + std::string(arg)};
    }
  }
  if (options.no_main_program) {
    if (options.main_program_named) throw UsageError{"--main-program and --no-main-program exclude each other"};
    options.platform.main_program.kind = zor::MainProgram::Kind::kNone;
  }
  return options;
}

// "zorrep: " and the message on standard error as terminal text (a message
// may hold a file name or an option from the command line).
void say(std::string_view message) { std::cerr << "zorrep: " << zor::terminal_text(message) << "\n"; }

// Writes the whole text to standard output; false (errno set) when a write
// fails.
bool write_standard_output(std::string_view text) {
  while (!text.empty()) {
    const ssize_t w = ::write(STDOUT_FILENO, text.data(), text.size());
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    text.remove_prefix(static_cast<std::size_t>(w));
  }
  return true;
}

// The help or the version on standard output; a failing write (a full disk,
// a closed pipe) is an error, and so is a standard output that was closed.
int show(std::string_view text, bool output_closed) {
  if (output_closed) {
    errno = EBADF;
  } else if (write_standard_output(text)) {
    return 0;
  }
  say(std::string("standard output: cannot write: ") + std::strerror(errno));
  return kOutputError;
}

}  // namespace

int main(int argc, char** argv) {
  // Before anything is opened: a closed standard descriptor gets /dev/null,
  // so that no file of the run takes its number and becomes the printer, the
  // screen or the keyboard. The keyboard and the screen so filled are
  // absent; a printer on a closed standard output is unavailable.
  zor::ClosedStandardDescriptors closed;
  if (!zor::fill_closed_standard_descriptors(&closed)) {
    say("cannot open /dev/null for a closed standard descriptor");
    return kRunError;
  }
  Options options;
  try {
    options = parse_options(argc, argv);
  } catch (const UsageError& error) {
    say(error.message);
    std::cerr << kUsage;
    return kUsageError;
  }
  if (options.help) return show(kUsage, closed.output);
  if (options.version) return show(std::string(kVersion) + "\n", closed.output);
  if (options.directory && ::chdir(options.directory->c_str()) != 0) {
    say(*options.directory + ": cannot work in this directory: " + std::strerror(errno));
    return kUsageError;
  }
  options.platform.standard_output_absent = closed.output;

  try {
    // A write of the plan files killed half-way is undone before any is read.
    zor::recover_interrupted_plan_write(".");
    zor::PosixPlatform platform(options.platform);
    zor::Platform services = platform.view();
    return zor::run_report_to_exit_status(services, zor::default_run_steps(), std::cerr,
                                          [&platform] { platform.end_after_error(); });
  } catch (const std::exception& error) {
    say(error.what());
    return kRunError;
  } catch (...) {
    say("internal error");
    return kRunError;
  }
}
