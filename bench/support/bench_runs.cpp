/*
 * Turns a plan's name into what a benchmark runs on: the TOML text is read from the
 * ZOR_BENCH_PLANS folder, parsed, encoded and loaded into tables. It also fills a temporary folder
 * with generated documents that lasts as long as its object. The text depends only on the document
 * and line numbers, so repeated runs read the same bytes.
 */
#include "support/bench_runs.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "input/input_files.h"
#include "model/copy_run.h"
#include "planfile/plan_toml.h"

namespace zorbench {

std::string plan_text(const std::string& name) {
  const std::string path = std::string(ZOR_BENCH_PLANS) + "/" + name + ".toml";
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

zor::Plan plan(const std::string& name) { return zor::read_plan_toml(plan_text(name)); }

zor::PlanFiles files_of(const zor::Plan& plan) { return zor::encode_plan(plan); }

zor::ProjectionContext projection_context(const zor::Plan& plan) {
  return zor::ProjectionContext{static_cast<std::int16_t>(kRunDate.year), zor::settled_fall_spring(plan.settings.fall_spring)};
}

// Only the context's year is used here; the context that load_copy returns is dropped.
std::unique_ptr<zor::ChildPlanTables> prepared_tables(const zor::PlanFiles& files,
                                                       const zor::ProjectionContext& context) {
  auto tables = std::make_unique<zor::ChildPlanTables>();
  zor::load_copy(*tables, files, context.current_year);
  return tables;
}

DocumentFolder::DocumentFolder(int last, int lines) {
  // mkdtemp overwrites the six X's in place, so it needs this writable copy.
  std::string pattern = (std::filesystem::temp_directory_path() / "zorbench-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot make a folder for the documents");
  path_ = pattern;
  static const char* const kWords[] = {"the",    "plan",    "a",       "of",     "fund",     "and",    "to",
                                       "school", "year",    "cost",    "account", "for",     "each",   "grant",
                                       "is",     "in",      "savings", "tuition", "family",  "deposit", "yield",
                                       "trust",  "rate",    "parental", "student", "growth", "college"};
  constexpr int kWordCount = sizeof kWords / sizeof kWords[0];
  for (int d = 0; d <= last; ++d) {
    std::ofstream out(path_ + "/" + std::to_string(d) + ".DOC", std::ios::binary);
    for (int i = 1; i <= lines; ++i) {
      const std::size_t wanted = 30 + static_cast<std::size_t>((i * 7 + d * 13) % 44);
      std::string line;
      for (int k = i + d; line.size() < wanted; ++k) {
        if (!line.empty()) line += ' ';
        // 11 shares no factor with the 27 words, so all of them come up before one repeats.
        line += kWords[(k * 11) % kWordCount];
      }
      // Cuts the last word to reach the exact length.
      line.resize(wanted);
      out << line << "\r\n";
    }
  }
}

DocumentFolder::~DocumentFolder() {
  std::error_code ignored;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace zorbench
