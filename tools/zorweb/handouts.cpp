#include "zorweb/handouts.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <ostream>
#include <set>
#include <stdexcept>

#include "base/terminal_text.h"
#include "web/api_error.h"
#include "web/api_plan.h"

namespace zor::zorweb {

namespace {

namespace fs = std::filesystem;

constexpr int kMostFailuresCounted = 125;
constexpr std::size_t kMostFileNameBytes = 120;

// The key two file names clash on: file systems that fold case treat
// "Lee" and "lee" as one file.
std::string clash_key(std::string name) {
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name;
}

}  // namespace

workspace::Family find_family(const workspace::Store& workspace, const std::string& which) {
  if (!which.empty() && which.find_first_not_of("0123456789") == std::string::npos) {
    return workspace.family(std::stoll(which));
  }
  std::vector<workspace::Family> matches;
  for (const auto& family : workspace.list_families(which)) {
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

std::string file_name_of(const std::string& family_name) {
  std::string name;
  for (const char c : family_name) {
    const auto byte = static_cast<unsigned char>(c);
    const bool unsafe = c == '/' || c == '\\' || byte < 0x20 || byte == 0x7f || (name.empty() && c == '.');
    name += unsafe ? '_' : c;
  }
  // Blanks at either end are hard to see in a file name and some systems
  // drop them.
  const std::size_t first = name.find_first_not_of(' ');
  name = first == std::string::npos ? "" : name.substr(first, name.find_last_not_of(' ') - first + 1);
  if (name.size() > kMostFileNameBytes) {
    std::size_t cut = kMostFileNameBytes;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    name.resize(cut);
  }
  return name.empty() ? "family" : name;
}

std::vector<std::string> handout_names(const std::vector<workspace::Family>& all,
                                       const std::vector<workspace::Family>& chosen) {
  std::map<std::string, int> uses;
  for (const auto& family : all) ++uses[clash_key(file_name_of(family.name))];
  std::vector<std::string> names;
  for (const auto& family : chosen) {
    names.push_back(file_name_of(family.name));
    if (uses[clash_key(names.back())] > 1) names.back() += "-" + std::to_string(family.id);
  }
  return names;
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
      if (chosen.insert(family.id).second) families.push_back(std::move(family));
    }
  }
  std::sort(families.begin(), families.end(), [](const auto& a, const auto& b) { return a.id < b.id; });

  const std::vector<std::string> names = handout_names(store->list_families(), families);

  std::error_code made;
  fs::create_directories(options.output, made);
  if (made) {
    err << "zorweb: " << terminal_text(options.output + ": cannot make the folder: " + made.message())
        << "; no handout written\n";
    return static_cast<int>(std::min<std::size_t>(families.size(), kMostFailuresCounted));
  }

  // The plans are read here, one after another (the workspace is not shared
  // between threads); the workers only make and write the PDFs.
  std::vector<tools::ClientReportJob> jobs(families.size());
  std::vector<char> written(families.size(), 0);  // one flag a job, each set by its own worker only
  std::vector<std::int64_t> revisions(families.size(), 0);
  std::set<std::string> taken;
  for (std::size_t i = 0; i < families.size(); ++i) {
    const workspace::Family& family = families[i];
    tools::ClientReportJob& job = jobs[i];
    job.shown = "family " + std::to_string(family.id) + " (" + family.name + ")";
    job.fallback_family_name = family.name;
    job.target = (fs::path(options.output) / (names[i] + ".pdf")).string();
    job.on_written = [&written, i] { written[i] = 1; };
    if (!taken.insert(clash_key(names[i])).second) {
      job.refused = "another family's handout is already named " + names[i] + ".pdf; rename one of them";
      continue;
    }
    try {
      const workspace::Revision current = store->current_plan(family.id);
      revisions[i] = current.number;
      PlanDocument document = web::checked_document(web::PlanJson::parse(current.document), options.run.date).document;
      // The cover names the family as the workspace does.
      document.client.family_name = family.name;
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
  const std::size_t failed = tools::write_client_reports(jobs, options.run, err);
  // Each handout written is recorded, so that the workbench's overview marks
  // a family saved after it.
  for (std::size_t i = 0; i < families.size(); ++i) {
    if (!written[i]) continue;
    try {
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
