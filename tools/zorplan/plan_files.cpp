/*
 * Reads and replaces the three record files of a folder, and turns their single-precision numbers
 * into short decimals for people to read. Writing runs from write_plan through encode_plan and a
 * trial run of the model to replace_files, which puts complete new files beside the old ones and
 * then renames them. Reading runs from read_plan_files through decode_plan to readable_plan.
 * Failures are thrown, apart from those of the final folder sync.
 */
#include "zorplan/plan_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "input/input_files.h"
#include "base/stored_numbers.h"
#include "zorplan/plan_export.h"

namespace zor::tools {

namespace {

// Takes its reason from errno, so it has to be called before anything else can change errno.
std::runtime_error file_error(const std::filesystem::path& path, const std::string& what) {
  return std::runtime_error(path.string() + ": " + what + ": " + std::strerror(errno));
}

// A missing file gives an empty string and leaves `found` alone, while one that exists but does
// not open throws. An existing empty file also gives an empty string but sets `found`.
std::string read_whole_file(const std::filesystem::path& path, bool* found) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (std::filesystem::exists(path)) throw file_error(path, "cannot read");
    return {};
  }
  if (found) *found = true;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  if (in.bad()) throw file_error(path, "cannot read");
  return bytes.str();
}

// The new name stays in the target's own folder, and so on its file system, which rename needs to
// replace the target in one step.
std::filesystem::path new_path(const std::filesystem::path& path) {
  return path.string() + ".zorplan-new";
}

// Writes the bytes to path's NAME.zorplan-new and flushes them to the disk;
// a new file that cannot be written in full is removed again.
void write_beside(const std::filesystem::path& path, const std::string& bytes) {
  const std::filesystem::path temporary = new_path(path);
  mode_t mode = 0644;
  struct stat old {};
  // An existing file passes its permissions on to its replacement: the mask drops the file type
  // bits, so 0100640 becomes 0640. A new file gets 0644.
  if (::stat(path.c_str(), &old) == 0) mode = old.st_mode & 07777;
  // Created with access for the owner alone; the final mode is set only when the contents are
  // complete. O_TRUNC empties a file left over from an interrupted run.
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) throw file_error(temporary, "cannot create");
  auto fail = [&](const char* what) {
    // Built before close and unlink, since both may change errno.
    const auto error = file_error(temporary, what);
    ::close(fd);
    ::unlink(temporary.c_str());
    return error;
  };
  std::size_t written = 0;
  while (written < bytes.size()) {
    // A write may take only part of the bytes: if 4096 of 10000 are taken, the next round starts
    // at offset 4096 with 5904 left.
    const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw fail("cannot write");
    }
    written += static_cast<std::size_t>(n);
  }
  // fchmod is not subject to the umask, so the mode is set exactly. The fsync has to precede the
  // rename, or a crash could leave the final name on contents that never reached the disk.
  if (::fchmod(fd, mode) != 0 || ::fsync(fd) != 0) throw fail("cannot write");
  // `fail` is not used here because it would close the descriptor a second time.
  if (::close(fd) != 0) {
    const auto error = file_error(temporary, "cannot write");
    ::unlink(temporary.c_str());
    throw error;
  }
}

// Syncing the folder makes the renames themselves last through a crash. The folder is empty when
// the target is a bare file name, hence ".". Errors are ignored, as the files are already replaced
// by then.
void sync_folder(const std::filesystem::path& folder) {
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}

// The writing of several files: all new contents first, then the renames.
void replace_files(const std::filesystem::path& folder,
                   const std::vector<std::pair<std::filesystem::path, const std::string*>>& files) {
  // Holds the targets whose new file is complete; write_beside removes its own unfinished one. A
  // failure in this phase leaves every target untouched.
  std::vector<std::filesystem::path> written;
  try {
    for (const auto& [path, bytes] : files) {
      write_beside(path, *bytes);
      written.push_back(path);
    }
  } catch (...) {
    std::error_code ignored;
    for (const auto& path : written) std::filesystem::remove(new_path(path), ignored);
    throw;
  }
  for (const auto& [path, bytes] : files) {
    if (::rename(new_path(path).c_str(), path.c_str()) != 0) throw file_error(path, "cannot replace");
  }
  sync_folder(folder);
}

// The shortest decimal form of `value` that `same` accepts: the value
// rounded to 1, 2, ... 17 significant digits.
double shortest(double value, const std::function<bool(double)>& same) {
  // Zero needs no shortening, and a NaN would never compare equal to a candidate.
  if (value == 0 || !std::isfinite(value)) return value;
  for (int digits = 1; digits <= 17; ++digits) {
    char buffer[64];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, digits - 1);
    double candidate = 0;
    std::from_chars(buffer, end.ptr, candidate);
    try {
      if (same(candidate)) return candidate;
    } catch (const RunError&) {
      // A rounding beyond the single range is not the same value.
    }
  }
  // Seventeen digits reproduce any double, so this is reached only when `same` does not accept the
  // value itself.
  return value;
}

void make_readable(double& value) {
  const float stored = static_cast<float>(value);
  // A single nearest to 1234.56 widens to 1234.56005859375. The candidates 1000, 1200, 1230, 1235
  // and 1234.6 give other singles; the sixth, 1234.56, gives the same one and is returned.
  value = shortest(value, [stored](double d) { return store_single(d) == stored; });
}

// The inflation rate is stored as its percent / 100.
void make_readable_percent_of_fraction(double& percent) {
  // The comparison is made on the quotient, since that is what the file holds: 5.0000000745
  // percent becomes 5, because 5 / 100 gives the same single.
  const float stored = store_single(percent / 100);
  percent = shortest(percent, [stored](double d) { return store_single(d / 100) == stored; });
}

}  // namespace

// `found` may be null. It is cleared once and then only ever set, so it ends true if at least one
// of the files could be opened.
PlanFiles read_plan_files(const std::filesystem::path& folder, bool* found) {
  if (found) *found = false;
  PlanFiles files;
  files.master = read_whole_file(folder / kMasterFileName, found);
  files.children = read_whole_file(folder / kChildrenFileName, found);
  files.funding = read_whole_file(folder / kFundingFileName, found);
  return files;
}

void write_plan_files(const std::filesystem::path& folder, const PlanFiles& files) {
  replace_files(folder, {{folder / kMasterFileName, &files.master},
                         {folder / kChildrenFileName, &files.children},
                         {folder / kFundingFileName, &files.funding}});
}

void write_file_atomically(const std::filesystem::path& path, const std::string& bytes) {
  replace_files(path.parent_path(), {{path, &bytes}});
}

void write_plan(const std::filesystem::path& folder, const Plan& plan, std::int16_t current_year) {
  bool found = false;
  const PlanFiles old = read_plan_files(folder, &found);
  // Encoded and tried in full before anything is written: a refused plan
  // touches nothing.
  const PlanFiles files = encode_plan(plan, found ? &old : nullptr);
  // The results are dropped; the run is made for the RunError it throws when the model refuses the
  // plan.
  run_export(files, current_year);
  write_plan_files(folder, files);
}

// Each shortened number still gives the same stored single, so the plan reads better without a
// change to its stored values.
Plan readable_plan(const PlanFiles& files) {
  Plan plan = decode_plan(files);
  for (PlanChild& child : plan.children) {
    make_readable(child.student_starting_balance);
    make_readable(child.student_growth_rate);
    make_readable(child.trust_assets);
    make_readable(child.trust_yield);
    for (PlanCostGroup& group : child.cost_groups) {
      make_readable(group.present_cost);
      make_readable(group.gifts_grants);
      make_readable(group.student_earnings);
    }
    for (double& deposit : child.annual_deposits) make_readable(deposit);
    make_readable(child.parental_growth_rate);
    make_readable_percent_of_fraction(child.inflation_rate);
  }
  return plan;
}

// Does not ask for `found`, so missing files reach decode_plan as empty strings.
Plan read_plan(const std::filesystem::path& folder) { return readable_plan(read_plan_files(folder)); }

}  // namespace zor::tools
