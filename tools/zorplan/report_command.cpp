#include "zorplan/report_command.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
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
#include "zorplan/plan_commands.h"

namespace zor::tools {

namespace {

constexpr int kMostFailuresCounted = 125;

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

int report_command(const ReportCommandOptions& options, std::ostream& err) {
  const CalendarDate& date = options.date;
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
        report.paper = options.paper == PaperName::a4 ? kA4 : kLetter;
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
