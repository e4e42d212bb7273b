/*
 * Turns the chosen families into report jobs, has them written in parallel and records the
 * handouts that succeeded. The vectors of families, names, jobs, written flags and revisions share
 * one index, so the families must not be reordered once the names are made. A family whose plan
 * cannot be read, or whose file name is taken, stays in the list as a refused job, which keeps the
 * indexes aligned and lets the other families go on.
 */
#include "zorweb/handouts.h"

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <set>
#include <stdexcept>

#include "base/terminal_text.h"
#include "web/api_error.h"
#include "web/api_plan.h"
#include "web/handout_files.h"

namespace zor::zorweb {

namespace {

namespace fs = std::filesystem;

// An exit status keeps only its low 8 bits, so 256 failures would read as 0, and shells use 126
// and above for meanings of their own.
constexpr int kMostFailuresCounted = 125;

}  // namespace

workspace::Family find_family(const workspace::Store& workspace, const std::string& which) {
  // A word made only of digits is always read as a number: a family named "12" is not found by
  // that name, only by its own number.
  if (!which.empty() && which.find_first_not_of("0123456789") == std::string::npos) {
    return workspace.family(std::stoll(which));
  }
  std::vector<workspace::Family> matches;
  for (const auto& family : workspace.list_families(which)) {
    // The listing is only a first selection; a family counts as a match when its whole name is
    // equal, case included.
    if (family.name == which) matches.push_back(family);
  }
  if (matches.empty()) throw std::runtime_error("there is no family named " + which);
  if (matches.size() > 1) {
    std::string ids;
    for (const auto& f : matches) ids += " " + std::to_string(f.id);
    throw std::runtime_error("several families are named " + which + " (numbers" + ids + "); give the number");
  }
  return matches.front();
}

int write_handouts(const HandoutRequest& request, std::ostream& out, std::ostream& err) {
  HandoutRequest options = request;
  const auto store = workspace::open_store(options.workspace);

  std::vector<workspace::Family> families;
  if (options.families.empty()) {
    families = store->list_families();
  } else {
    std::set<std::int64_t> chosen;
    for (const std::string& which : options.families) {
      workspace::Family family = find_family(*store, which);
      // A family given twice, say once by number and once by name, is kept once, so it cannot
      // clash with itself over its file name.
      if (chosen.insert(family.id).second) families.push_back(std::move(family));
    }
  }
  std::sort(families.begin(), families.end(), [](const auto& a, const auto& b) { return a.id < b.id; });

  const std::vector<std::string> names = web::handout_names(store->list_families(), families);

  std::error_code made;
  fs::create_directories(options.output, made);
  if (made) {
    err << "zorweb: " << terminal_text(options.output + ": cannot make the folder: " + made.message())
        << "; no handout written\n";
    return static_cast<int>(std::min<std::size_t>(families.size(), kMostFailuresCounted));
  }

  // The plans are read here, one after another (the workspace is not shared
  // between threads); the workers only make and write the PDFs.
  std::vector<app::ClientReportJob> jobs(families.size());
  // The flags are char because vector<bool> packs several into one byte, and workers setting
  // neighbouring flags at the same time would then race.
  std::vector<char> written(families.size(), 0);  // one flag a job, each set by its own worker only
  std::vector<std::int64_t> revisions(families.size(), 0);
  std::set<std::string> taken;
  for (std::size_t i = 0; i < families.size(); ++i) {
    const workspace::Family& family = families[i];
    app::ClientReportJob& job = jobs[i];
    job.shown = "family " + std::to_string(family.id) + " (" + family.name + ")";
    job.fallback_family_name = family.name;
    job.target = (fs::path(options.output) / (names[i] + ".pdf")).string();
    job.on_written = [&written, i] { written[i] = 1; };
    // The first family in number order keeps the name; a later one with the same key is refused
    // instead of overwriting its file.
    if (!taken.insert(web::handout_clash_key(names[i])).second) {
      job.refused = "another family's handout is already named " + names[i] + ".pdf; rename one of them";
      continue;
    }
    try {
      const workspace::Revision current = store->current_plan(family.id);
      // The number is kept from the moment the plan is read, so that the record below names the
      // revision that was printed, even if the family is saved again while the PDFs are being
      // made.
      revisions[i] = current.number;
      PlanDocument document = web::checked_document(web::PlanJson::parse(current.document), options.run.request.date).document;
      // The cover names the family as the workspace does.
      document.client.family_name = family.name;
      // The job owns its document and returns a copy at each call, so it needs neither the store
      // nor this loop's variables later.
      job.document = [document = std::move(document)] { return document; };
    } catch (const web::ApiError& e) {
      job.refused = (e.field().empty() ? "" : e.field() + ": ") + e.reason();
    } catch (const std::exception& e) {
      job.refused = e.what();
    }
  }

  options.run.program = "zorweb";
  options.run.progress = "zorweb handouts";
  options.run.items = "families";
  const std::size_t failed = app::write_client_reports(jobs, options.run, err);
  // Each handout written is recorded, so that the workbench's overview marks
  // a family saved after it.
  for (std::size_t i = 0; i < families.size(); ++i) {
    if (!written[i]) continue;
    try {
      // A failure to record is only reported: the PDF exists, so the family is not added to the
      // failed count or the exit status.
      store->record_handout(families[i].id, revisions[i]);
    } catch (const workspace::WorkspaceError& e) {
      err << "zorweb: " << terminal_text(jobs[i].shown) << ": the handout is written but not recorded: "
          << terminal_text(e.what()) << "\n";
    }
  }
  out << "zorweb: wrote " << families.size() - failed << " of " << families.size() << " handouts to "
      << terminal_text(options.output);
  if (failed > 0) out << "; " << failed << " failed";
  out << "\n";
  return static_cast<int>(std::min<std::size_t>(failed, kMostFailuresCounted));
}

}  // namespace zor::zorweb
