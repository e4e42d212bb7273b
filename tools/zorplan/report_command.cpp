#include "zorplan/report_command.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <map>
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
  Progress(std::ostream& err, const ClientReportRun& run, std::size_t total, bool terminal)
      : err_(err), run_(run), total_(total), terminal_(terminal) {
    show();
  }

  void failed(const std::string& message) {
    const std::lock_guard lock(mutex_);
    ++failed_;
    clear();
    err_ << run_.program << ": " << message << "\n";
    show();
  }
  void warned(const std::string& message) {
    const std::lock_guard lock(mutex_);
    clear();
    err_ << run_.program << ": " << message << "\n";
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
    err_ << "\r\033[K" << run_.progress << ": " << done_ + failed_ << " of " << total_ << " " << run_.items;
    if (failed_ > 0) err_ << ", " << failed_ << " failed";
    err_ << std::flush;
  }

  std::mutex mutex_;
  std::ostream& err_;
  const ClientReportRun& run_;
  std::size_t total_;
  bool terminal_;
  std::size_t done_ = 0;
  std::size_t failed_ = 0;
};

// The folder's own name, for a plan whose file name another plan shares
// (DIR/plan.toml, as zorweb export writes each family's).
std::string folder_of_plan(const std::string& plan) {
  return std::filesystem::absolute(plan).lexically_normal().parent_path().filename().string();
}

}  // namespace

std::size_t write_client_reports(const std::vector<ClientReportJob>& jobs, const ClientReportRun& run,
                                 std::ostream& err) {
  const std::size_t total = jobs.size();
  Progress progress(err, run, total, ::isatty(2) == 1);
  std::atomic<std::size_t> next{0};
  const auto work = [&] {
    clientreport::ReportFonts fonts;  // the worker's, for all its plans
    for (std::size_t i; (i = next.fetch_add(1)) < total;) {
      const ClientReportJob& job = jobs[i];
      const std::string shown = terminal_text(job.shown);
      if (!job.refused.empty()) {
        // The refusal names a plan, a folder or a family: text from outside.
        progress.failed(shown + ": " + terminal_text(job.refused));
        continue;
      }
      try {
        PlanDocument document;
        try {
          document = job.document();
        } catch (const ClientReportLineError& e) {
          progress.failed(e.what());
          continue;
        }
        clientreport::ReportOptions report;
        report.date = run.date;
        report.planner = run.planner;
        report.firm = run.firm;
        report.fallback_family_name = job.fallback_family_name;
        report.paper = run.paper == PaperName::a4 ? kA4 : kLetter;
        report.fonts = &fonts;
        const clientreport::ClientReport made = clientreport::make_client_report(document, report);
        for (const std::string& warning : made.warnings) {
          progress.warned(shown + ": warning: " + terminal_text(warning));
        }
        replace_file(job.target, made.pdf);
        if (job.on_written) job.on_written();
        progress.done();
      } catch (const std::exception& e) {
        progress.failed(shown + ": " + terminal_text(e.what()));
      }
    }
  };
  unsigned workers = run.jobs != 0 ? run.jobs : std::max(1u, std::thread::hardware_concurrency());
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
  return progress.failures();
}

int report_command(const ReportCommandOptions& options, std::ostream& err) {
  const std::size_t total = options.plans.size();
  const int all_failed = static_cast<int>(std::min<std::size_t>(total, kMostFailuresCounted));

  // Where each PDF goes: OUT itself for one plan, OUT/NAME.pdf in a folder.
  const bool folder = total > 1 || is_folder(options.output);
  std::vector<ClientReportJob> jobs(total);
  for (std::size_t i = 0; i < total; ++i) {
    const std::string& plan = options.plans[i];
    jobs[i].shown = shown_name(plan);
    jobs[i].fallback_family_name = name_of_plan(plan);
    jobs[i].document = [plan] {
      try {
        return read_plan_document_any(read_text(plan));
      } catch (const PlanFileError& e) {
        throw ClientReportLineError(read_error_line(shown_name(plan), e));
      }
    };
  }
  if (folder) {
    if (!is_folder(options.output)) {
      if (::mkdir(options.output.c_str(), 0777) != 0) {
        err << "zorplan: " << terminal_text(file_error(options.output, "cannot make the folder", errno).what())
            << "; no report written\n";
        return all_failed;
      }
    }
    // A file name that several plans share names each of their PDFs after
    // the plan's folder instead.
    std::map<std::string, int> uses;
    for (const std::string& plan : options.plans) ++uses[name_of_plan(plan)];
    std::set<std::string> names;
    for (std::size_t i = 0; i < total; ++i) {
      std::string name = name_of_plan(options.plans[i]);
      if (!name.empty() && uses[name] > 1) name = folder_of_plan(options.plans[i]);
      if (name_of_plan(options.plans[i]).empty()) {
        jobs[i].refused = "standard input has no name for its PDF in a folder; give the plan as a file";
      } else if (name.empty() || !names.insert(name).second) {
        jobs[i].refused = "another plan already makes " + name + ".pdf in " + options.output +
                          "; give the plans different file names or folders, or report them into different folders";
      } else {
        jobs[i].target = (std::filesystem::path(options.output) / (name + ".pdf")).string();
        jobs[i].fallback_family_name = name;
      }
    }
  } else {
    jobs[0].target = options.output;
  }

  ClientReportRun run;
  run.program = "zorplan";
  run.progress = "zorplan report";
  run.items = "plans";
  run.date = options.date;
  run.planner = options.planner;
  run.firm = options.firm;
  run.paper = options.paper;
  run.jobs = options.jobs;
  return static_cast<int>(std::min<std::size_t>(write_client_reports(jobs, run, err), kMostFailuresCounted));
}

}  // namespace zor::tools
