#include "app/client_report_case.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <ostream>
#include <thread>

#include "app/report_case.h"
#include "app/settings.h"
#include "base/terminal_text.h"
#include "clientreport/client_report.h"
#include "pages/paper.h"
#include "platform/file_replacement.h"
#include "textcodes/entered_text.h"

namespace zor::app {

namespace {

// A line of the cover: a name as entered text takes it.
std::optional<std::string> cover_line(const NamedSettings& settings, const char* setting) {
  return settings.read(setting, [setting](std::string_view text) {
    if (const std::string refusal = entered_text_refusal(text, EnteredText::name); !refusal.empty()) {
      throw SettingError(setting, "a name as the cover shows it: " + refusal);
    }
    return std::string(text);
  });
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

}  // namespace

ClientReportRequest client_report_request(const NamedSettings& settings, const CalendarDate& today) {
  ClientReportRequest request;
  // In the order zorplan report lists the options.
  request.date = date_in(settings, today);
  request.planner = cover_line(settings, "planner");
  request.firm = cover_line(settings, "firm");
  request.jobs = settings
                     .read("jobs", [](std::string_view text) {
                       return static_cast<unsigned>(whole_setting("jobs", text, 1, kMostWorkers));
                     })
                     .value_or(0);
  request.paper = choice_in(settings, "paper", kPaperNames, kPaperNames.front());
  return request;
}

std::size_t write_client_reports(const std::vector<ClientReportJob>& jobs, const ClientReportRun& run,
                                 std::ostream& err) {
  const std::size_t total = jobs.size();
  Progress progress(err, run, total, ::isatty(2) == 1);
  std::atomic<std::size_t> next{0};
  unsigned workers = run.request.jobs != 0 ? run.request.jobs : std::max(1u, std::thread::hardware_concurrency());
  workers = static_cast<unsigned>(std::min<std::size_t>(workers, total));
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
        report.date = run.request.date;
        report.planner = run.request.planner;
        report.firm = run.request.firm;
        report.fallback_family_name = job.fallback_family_name;
        report.paper = run.request.paper == "a4" ? tools::kA4 : tools::kLetter;
        report.fonts = &fonts;
        // Reports side by side each run their chances on one thread.
        report.risk_workers = workers > 1 ? 1 : 0;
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

}  // namespace zor::app
