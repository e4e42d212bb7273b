#include "zorplan/report_command.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <filesystem>
#include <mutex>
#include <optional>
#include <ostream>
#include <set>
#include <thread>

#include "base/terminal_text.h"
#include "clientreport/client_report.h"
#include "common/tool_files.h"
#include "platform/file_replacement.h"
#include "textcodes/entered_text.h"
#include "zorplan/plan_commands.h"

namespace zor::tools {

namespace {

constexpr int kMostFailuresCounted = 125;

struct Options {
  std::vector<std::string> plans;
  std::string output;
  std::string date;
  std::optional<std::string> planner;
  std::optional<std::string> firm;
  unsigned jobs = 0;  // 0: one per core
  Paper paper = kLetter;
};

Options parse_options(const std::vector<std::string>& args) {
  Options out;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    auto value = [&]() -> const std::string& {
      if (i + 1 >= args.size()) throw UsageError(arg + " needs a value");
      return args[++i];
    };
    if (arg == "-o") {
      out.output = value();
    } else if (arg == "--date") {
      out.date = value();
    } else if (arg == "--planner" || arg == "--firm") {
      // One line of the cover: UTF-8 without control characters.
      const std::string& text = value();
      if (const std::string refusal = entered_text_refusal(text, EnteredText::name); !refusal.empty()) {
        throw UsageError(arg + ": " + refusal);
      }
      (arg == "--planner" ? out.planner : out.firm) = text;
    } else if (arg == "--jobs") {
      const std::string& text = value();
      unsigned jobs = 0;
      const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), jobs);
      if (text.empty() || error != std::errc() || end != text.data() + text.size() || jobs < 1 || jobs > 256) {
        throw UsageError("--jobs needs a whole number from 1 to 256, not \"" + text + "\"");
      }
      out.jobs = jobs;
    } else if (arg == "--paper") {
      const std::string& name = value();
      if (name == "letter") {
        out.paper = kLetter;
      } else if (name == "a4") {
        out.paper = kA4;
      } else {
        throw UsageError("unknown paper \"" + name + "\" (letter or a4)");
      }
    } else if (arg.size() > 1 && arg[0] == '-') {
      throw UsageError("unknown option " + arg + " for report");
    } else {
      out.plans.push_back(arg);
    }
  }
  if (out.plans.empty()) throw UsageError("report needs at least one PLAN");
  if (out.output.empty()) throw UsageError("report needs -o OUT (the PDF, or a folder for several plans)");
  return out;
}

bool is_folder(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// The family's name when the plan gives none: the plan file's name without
// its folder and ending.
std::string name_of_plan(const std::string& plan) {
  if (plan == "-") return "";
  return std::filesystem::path(plan).stem().string();
}

// What the workers share: the next plan to take, the messages and the
// progress line.
class Progress {
 public:
  Progress(std::ostream& err, std::size_t total, bool terminal) : err_(err), total_(total), terminal_(terminal) {
    show();
  }

  void failed(const std::string& message) {
    const std::lock_guard lock(mutex_);
    ++failed_;
    clear();
    err_ << "zorplan: " << message << "\n";
    show();
  }
  void warned(const std::string& message) {
    const std::lock_guard lock(mutex_);
    clear();
    err_ << "zorplan: " << message << "\n";
    show();
  }
  void done() {
    const std::lock_guard lock(mutex_);
    ++done_;
    show();
  }
  void finish() {
    const std::lock_guard lock(mutex_);
    if (terminal_) err_ << "\n" << std::flush;
  }
  std::size_t failures() const { return failed_; }

 private:
  void clear() {
    if (terminal_) err_ << "\r\033[K";
  }
  void show() {
    if (!terminal_) return;
    err_ << "\r\033[Kzorplan report: " << done_ + failed_ << " of " << total_ << " plans";
    if (failed_ > 0) err_ << ", " << failed_ << " failed";
    err_ << std::flush;
  }

  std::mutex mutex_;
  std::ostream& err_;
  std::size_t total_;
  bool terminal_;
  std::size_t done_ = 0;
  std::size_t failed_ = 0;
};

}  // namespace

int report_command(const std::vector<std::string>& arguments, std::ostream& err) {
  Options options;
  CalendarDate date;
  try {
    options = parse_options(arguments);
    date = date_of(options.date);
  } catch (const UsageError& e) {
    return usage_error(e, err);
  }
  const std::size_t total = options.plans.size();
  const int all_failed = static_cast<int>(std::min<std::size_t>(total, kMostFailuresCounted));

  // Where each PDF goes: OUT itself for one plan, OUT/NAME.pdf in a folder.
  const bool folder = total > 1 || is_folder(options.output);
  std::vector<std::string> targets(total);
  std::vector<std::string> refused(total);
  if (folder) {
    if (!is_folder(options.output)) {
      if (::mkdir(options.output.c_str(), 0777) != 0) {
        err << "zorplan: " << terminal_text(file_error(options.output, "cannot make the folder", errno).what())
            << "; no report written\n";
        return all_failed;
      }
    }
    std::set<std::string> names;
    for (std::size_t i = 0; i < total; ++i) {
      const std::string name = name_of_plan(options.plans[i]);
      if (name.empty()) {
        refused[i] = "standard input has no name for its PDF in a folder; give the plan as a file";
      } else if (!names.insert(name).second) {
        refused[i] = "another plan already makes " + name + ".pdf in " + options.output;
      } else {
        targets[i] = (std::filesystem::path(options.output) / (name + ".pdf")).string();
      }
    }
  } else {
    targets[0] = options.output;
  }

  Progress progress(err, total, ::isatty(2) == 1);
  std::atomic<std::size_t> next{0};
  const auto work = [&] {
    clientreport::ReportFonts fonts;  // the worker's, for all its plans
    for (std::size_t i; (i = next.fetch_add(1)) < total;) {
      const std::string shown = terminal_text(shown_name(options.plans[i]));
      if (!refused[i].empty()) {
        // The plan's name and the folder come from the command line.
        progress.failed(shown + ": " + terminal_text(refused[i]));
        continue;
      }
      try {
        PlanDocument document;
        try {
          document = read_plan_document_any(read_text(options.plans[i]));
        } catch (const PlanFileError& e) {
          progress.failed(read_error_line(shown_name(options.plans[i]), e));
          continue;
        }
        clientreport::ReportOptions report;
        report.date = date;
        report.planner = options.planner;
        report.firm = options.firm;
        report.fallback_family_name = name_of_plan(options.plans[i]);
        report.paper = options.paper;
        report.fonts = &fonts;
        const clientreport::ClientReport made = clientreport::make_client_report(document, report);
        for (const std::string& warning : made.warnings) {
          progress.warned(shown + ": warning: " + terminal_text(warning));
        }
        replace_file(targets[i], made.pdf);
        progress.done();
      } catch (const std::exception& e) {
        progress.failed(shown + ": " + terminal_text(e.what()));
      }
    }
  };
  unsigned workers = options.jobs != 0 ? options.jobs : std::max(1u, std::thread::hardware_concurrency());
  workers = static_cast<unsigned>(std::min<std::size_t>(workers, total));
  if (workers <= 1) {
    work();
  } else {
    std::vector<std::thread> threads;
    for (unsigned w = 0; w < workers; ++w) threads.emplace_back(work);
    for (std::thread& thread : threads) thread.join();
  }
  progress.finish();
  // What Pango, cairo and fontconfig keep for the process is left to its
  // end: Pango loads fonts on threads of its own, which may still hold
  // cairo's and fontconfig's caches here, so resetting those caches (as
  // zorprint does, which has no such threads) could pull them away.
  return static_cast<int>(std::min<std::size_t>(progress.failures(), kMostFailuresCounted));
}

}  // namespace zor::tools
