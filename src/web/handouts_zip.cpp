#include "web/handouts_zip.h"

#include <zip.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "app/client_report_case.h"
#include "web/handout_files.h"

namespace zor::web {

namespace {

namespace fs = std::filesystem;

// A folder of its own under the system's temporary folder, removed with
// everything in it at the end.
class ScratchFolder {
 public:
  ScratchFolder() {
    std::string pattern = (fs::temp_directory_path() / "zorweb-handouts-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::system_error(errno, std::generic_category(), "a temporary folder");
    path_ = pattern;
  }
  ~ScratchFolder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

std::string file_bytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// libzip's archive, discarded unless closed.
struct ArchiveCloser {
  void operator()(zip_t* archive) const {
    if (archive) zip_discard(archive);
  }
};

// The zip of the files, each under its name, written to `target` by libzip.
void write_zip(const fs::path& target, const std::vector<std::pair<std::string, fs::path>>& files) {
  int error = 0;
  std::unique_ptr<zip_t, ArchiveCloser> archive(zip_open(target.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error));
  if (!archive) {
    zip_error_t reason;
    zip_error_init_with_code(&reason, error);
    const std::string text = zip_error_strerror(&reason);
    zip_error_fini(&reason);
    throw std::runtime_error("cannot make the zip: " + text);
  }
  for (const auto& [name, file] : files) {
    // A length of -1: the whole file.
    zip_source_t* source = zip_source_file(archive.get(), file.c_str(), 0, -1);
    if (!source || zip_file_add(archive.get(), name.c_str(), source, ZIP_FL_ENC_UTF_8) < 0) {
      if (source) zip_source_free(source);
      throw std::runtime_error(std::string("cannot add ") + name + " to the zip: " +
                               zip_strerror(archive.get()));
    }
  }
  if (zip_close(archive.get()) < 0) {
    throw std::runtime_error(std::string("cannot write the zip: ") + zip_strerror(archive.get()));
  }
  archive.release();
}

}  // namespace

HandoutsZip handouts_zip(const std::vector<HandoutFamily>& chosen, const std::vector<workspace::Family>& all,
                         const CalendarDate& date, bool a4) {
  std::vector<workspace::Family> families;
  for (const HandoutFamily& f : chosen) {
    workspace::Family family;
    family.id = f.id;
    family.name = f.name;
    families.push_back(family);
  }
  const std::vector<std::string> names = handout_names(all, families);

  const ScratchFolder scratch;
  std::vector<app::ClientReportJob> jobs(chosen.size());
  // One flag a job, each set by its own worker only.
  std::vector<char> written(chosen.size(), 0);
  for (std::size_t i = 0; i < chosen.size(); ++i) {
    const HandoutFamily& family = chosen[i];
    app::ClientReportJob& job = jobs[i];
    job.shown = "family " + std::to_string(family.id) + " (" + family.name + ")";
    job.fallback_family_name = family.name;
    job.target = (scratch.path() / (std::to_string(i) + ".pdf")).string();
    job.on_written = [&written, i] { written[i] = 1; };
    if (!family.document) {
      job.refused = family.refused;
      continue;
    }
    PlanDocument document = *family.document;
    document.client.family_name = family.name;  // the cover names the family as the workspace does
    job.document = [document = std::move(document)] { return document; };
  }
  app::ClientReportRun run;
  run.program = "zorweb";
  run.request.date = date;
  run.request.paper = a4 ? "a4" : "letter";
  // Half the cores, as the risk runs take by default: the server's other
  // requests keep the rest.
  run.request.jobs = std::max(1u, std::thread::hardware_concurrency() / 2);
  std::stringstream failures;
  app::write_client_reports(jobs, run, failures);

  HandoutsZip out;
  std::vector<std::pair<std::string, fs::path>> files;
  std::set<std::string> taken;
  for (std::size_t i = 0; i < chosen.size(); ++i) {
    if (!written[i]) continue;
    std::string name = names[i] + ".pdf";
    if (!taken.insert(name).second) name = names[i] + "-" + std::to_string(chosen[i].id) + ".pdf";
    files.emplace_back(name, jobs[i].target);
    out.written.push_back(chosen[i].id);
  }
  // The writer's lines: a failure names its family; a warning about a
  // handout that was made is no failure.
  for (std::string line; std::getline(failures, line);) {
    if (!line.empty() && line.find(": warning: ") == std::string::npos) out.failures.push_back(line);
  }
  if (!out.failures.empty()) {
    const fs::path listed = scratch.path() / "failed.txt";
    std::ofstream text(listed, std::ios::binary);
    for (const std::string& line : out.failures) text << line << "\n";
    text.close();
    files.emplace_back("failed.txt", listed);
  }
  const fs::path zip_file = scratch.path() / "handouts.zip";
  write_zip(zip_file, files);
  out.bytes = file_bytes(zip_file);
  return out;
}

}  // namespace zor::web
