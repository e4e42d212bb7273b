#include "zorplan/report_command.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <map>
#include <optional>
#include <ostream>
#include <set>

#include "app/client_report_case.h"
#include "base/terminal_text.h"
#include "common/tool_files.h"
#include "platform/file_replacement.h"
#include "zorplan/plan_commands.h"

namespace zor::tools {

namespace {

// An exit status keeps only its low 8 bits, so 256 failures would come out as 0 without a limit;
// shells also give 126 and up meanings of their own.
constexpr int kMostFailuresCounted = 125;

bool is_folder(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// The family's name when the plan gives none: the plan file's name without
// its folder and ending.
std::string name_of_plan(const std::string& plan) {
  if (plan == "-") return "";
  // plans/smith.toml gives "smith"; only the last ending goes, so smith.v2.toml gives "smith.v2".
  return std::filesystem::path(plan).stem().string();
}

// The folder's own name, for a plan whose file name another plan shares
// (DIR/plan.toml, as zorweb export writes each family's).
std::string folder_of_plan(const std::string& plan) {
  return std::filesystem::absolute(plan).lexically_normal().parent_path().filename().string();
}

}  // namespace

int report_command(const ReportCommandOptions& options, std::ostream& err) {
  const std::size_t total = options.plans.size();
  const int all_failed = static_cast<int>(std::min<std::size_t>(total, kMostFailuresCounted));

  // Where each PDF goes: OUT itself for one plan, OUT/NAME.pdf in a folder.
  const bool folder = total > 1 || is_folder(options.output);
  std::vector<app::ClientReportJob> jobs(total);
  for (std::size_t i = 0; i < total; ++i) {
    const std::string& plan = options.plans[i];
    jobs[i].shown = shown_name(plan);
    jobs[i].fallback_family_name = name_of_plan(plan);
    jobs[i].document = [plan] {
      try {
        return read_plan_document_any(read_text(plan));
      } catch (const PlanFileError& e) {
        throw app::ClientReportLineError(read_error_line(shown_name(plan), e));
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

  app::ClientReportRun run;
  run.program = "zorplan";
  run.progress = "zorplan report";
  run.items = "plans";
  run.request = options.request;
  return static_cast<int>(std::min<std::size_t>(app::write_client_reports(jobs, run, err), kMostFailuresCounted));
}

}  // namespace zor::tools
