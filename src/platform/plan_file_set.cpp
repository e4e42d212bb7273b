#include "platform/plan_file_set.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <set>
#include <string_view>

#include "platform/file_replacement.h"

namespace zor {
namespace {

// The journal's name marks the step the write is at.
constexpr const char* kPreparing = ".zorplan-journal";   // new files being made; nothing replaced
constexpr const char* kReplacing = ".zorplan-replacing"; // renames under way; old files kept
constexpr const char* kReplaced = ".zorplan-replaced";   // all new files in place
constexpr const char* kJournalHeader = "zorplan write journal 1\n";
constexpr std::size_t kLongestJournal = 1 << 20;

struct Entry {
  std::string name;      // in the folder
  std::string target;    // resolved; relative to the folder when it lies there
  bool existed = false;  // an old regular file was there
  bool direct = false;   // a device or FIFO, written directly
};

struct Journal {
  std::string token;
  std::vector<Entry> entries;
};

std::string joined(const std::string& folder, const std::string& name) {
  return folder == "." ? name : (folder.ends_with('/') ? folder + name : folder + "/" + name);
}

// The target as the journal keeps it: relative to the folder's real path
// when it lies in the folder (so that a folder moved after a crash can
// still be undone), otherwise absolute.
std::string kept_target(const std::string& real_folder, const std::string& target) {
  return folder_of(target) == real_folder ? name_of(target) : target;
}
std::string full_target(const std::string& real_folder, const std::string& target) {
  return !target.empty() && target[0] == '/' ? target : joined(real_folder, target);
}

std::string beside(const std::string& target, const std::string& token, const char* kind) {
  return joined(folder_of(target), "." + name_of(target) + "." + token + kind);
}
std::string new_path(const std::string& target, const std::string& token) {
  return beside(target, token, ".zorplan-new");
}
std::string old_path(const std::string& target, const std::string& token) {
  return beside(target, token, ".zorplan-old");
}

std::string field(const std::string& text) { return std::to_string(text.size()) + ":" + text; }

std::string journal_text(const Journal& journal) {
  std::string text = kJournalHeader;
  text += "token " + journal.token + "\n";
  for (const Entry& e : journal.entries) {
    text += std::string("file ") + (e.existed ? "1" : "0") + (e.direct ? "1" : "0") + " " + field(e.name) + " " +
            field(e.target) + "\n";
  }
  return text + "end\n";
}

// Reads what journal_text wrote. Nothing when the text stops before its end
// (a write killed while writing its journal); throws on anything else that
// is not a journal.
class JournalReader {
 public:
  explicit JournalReader(std::string_view text) : text_(text) {}

  std::optional<Journal> read() {
    Journal journal;
    if (!take(kJournalHeader)) return incomplete_or_bad();
    if (!take("token ")) return incomplete_or_bad();
    journal.token = until('\n');
    if (journal.token.size() != 16 || journal.token.find_first_not_of("0123456789abcdef") != std::string::npos) {
      return incomplete_or_bad();
    }
    for (;;) {
      if (take("end\n")) {
        if (!text_.empty()) throw bad();
        return journal;
      }
      if (!take("file ")) return incomplete_or_bad();
      Entry e;
      const std::string flags = until(' ');
      if (flags.size() != 2 || flags.find_first_not_of("01") != std::string::npos) return incomplete_or_bad();
      e.existed = flags[0] == '1';
      e.direct = flags[1] == '1';
      if (!sized(e.name) || !take(" ") || !sized(e.target) || !take("\n")) return incomplete_or_bad();
      journal.entries.push_back(std::move(e));
    }
  }

 private:
  bool take(std::string_view part) {
    if (!text_.starts_with(part)) return false;
    text_.remove_prefix(part.size());
    return true;
  }
  std::string until(char end) {
    const auto at = text_.find(end);
    if (at == std::string_view::npos) {
      truncated_ = true;
      return {};
    }
    std::string part(text_.substr(0, at));
    text_.remove_prefix(at + 1);
    return part;
  }
  bool sized(std::string& out) {
    const std::string count = until(':');
    if (count.empty() || count.size() > 6 || count.find_first_not_of("0123456789") != std::string::npos) return false;
    const std::size_t n = std::stoul(count);
    if (text_.size() < n) {
      truncated_ = true;
      return false;
    }
    out = std::string(text_.substr(0, n));
    text_.remove_prefix(n);
    return true;
  }
  // A text that ends inside what it was reading is a journal cut short;
  // anything else is not a journal.
  std::optional<Journal> incomplete_or_bad() {
    if (truncated_ || text_.empty() || std::string_view(kJournalHeader).starts_with(text_)) return std::nullopt;
    for (std::string_view start : {"token ", "file ", "end\n"}) {
      if (start.starts_with(text_)) return std::nullopt;
    }
    throw bad();
  }
  static FileError bad() { return FileError("not a journal of zorplan"); }

  std::string_view text_;
  bool truncated_ = false;
};

bool exists(const std::string& path) {
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0;
}

// Both names are links of one file (rename() between them does nothing).
bool same_file(const std::string& a, const std::string& b) {
  struct stat first {}, second {};
  return ::lstat(a.c_str(), &first) == 0 && ::lstat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
         first.st_ino == second.st_ino;
}

void remove_if_there(const std::string& path) {
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) throw file_error(path, "cannot remove", errno);
}

void rename_or_throw(const std::string& from, const std::string& to, const std::string& shown) {
  if (::rename(from.c_str(), to.c_str()) != 0) throw file_error(shown, "cannot replace", errno);
}

// Flushes the names changed in the folders of linked targets; the plan
// folder's own are flushed with the journal's next step.
void sync_other_folders(const std::string& real_folder, const Journal& journal) {
  std::set<std::string> folders;
  for (const Entry& e : journal.entries) folders.insert(folder_of(full_target(real_folder, e.target)));
  folders.erase(real_folder);
  for (const std::string& folder : folders) sync_folder(folder);
}

// Brings the files back to one whole set from the step the journal was at:
// before all new files are in place the old ones are put back and the new
// ones removed; after it the kept old ones are removed. Every action can be
// done again, so that an undo that is itself killed is finished by the next.
void finish_step(const std::string& step, const Journal& journal, const std::string& real_folder) {
  for (const Entry& e : journal.entries) {
    if (e.direct) continue;
    const std::string target = full_target(real_folder, e.target);
    const std::string made = new_path(target, journal.token);
    const std::string kept = old_path(target, journal.token);
    if (step == kPreparing) {
      // Nothing was replaced yet.
      remove_if_there(made);
      remove_if_there(kept);
    } else if (step == kReplacing) {
      const bool renamed = !exists(made);
      if (e.existed) {
        // The kept old file goes back, unless the old one is still there
        // (the new one was not renamed over it yet).
        if (same_file(kept, target)) {
          remove_if_there(kept);
        } else if (exists(kept)) {
          rename_or_throw(kept, target, target);
        }
      } else if (renamed) {
        remove_if_there(target);
      }
      remove_if_there(made);
    } else {
      remove_if_there(kept);
      remove_if_there(made);
    }
  }
  sync_other_folders(real_folder, journal);
}

std::string real_path_of_folder(const std::string& folder) {
  char* resolved = ::realpath(folder.c_str(), nullptr);
  if (!resolved) throw file_error(folder, "cannot open the folder", errno);
  std::string out(resolved);
  std::free(resolved);
  return out;
}

int open_folder(const std::string& folder) {
  int fd;
  do {
    fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) throw file_error(folder, "cannot open the folder", errno);
  return fd;
}

void lock_folder(int fd, const std::string& folder) {
  while (::flock(fd, LOCK_EX) != 0) {
    if (errno == EINTR) continue;
    const int error = errno;
    ::close(fd);
    throw file_error(folder, "cannot lock the folder", error);
  }
}

std::string read_all(int fd, const std::string& shown) {
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw file_error(shown, "cannot read", errno);
    }
    if (n == 0) return text;
    text.append(buffer, static_cast<std::size_t>(n));
    if (text.size() > kLongestJournal) throw file_error(shown, "cannot undo the interrupted write", "not a journal of zorplan");
  }
}

// The target of `name` in the folder as a write would replace it now.
std::string target_now(const std::string& folder, const std::string& name) {
  const OutputTarget target = output_target(joined(folder, name));
  return target.path;
}

// Undoes an interrupted write of the folder, whose lock the caller holds.
void undo_interrupted_write(int folder_fd, const std::string& folder, const std::string& real_folder) {
  for (const char* step : {kReplaced, kReplacing, kPreparing}) {
    const std::string shown = joined(folder, step);
    const int fd = ::openat(folder_fd, step, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
      if (errno == ENOENT) continue;
      if (errno == ELOOP) {
        // A link at a journal's name is none of ours: never followed, taken away.
        if (::unlinkat(folder_fd, step, 0) != 0 && errno != ENOENT) throw file_error(shown, "cannot remove", errno);
        continue;
      }
      throw file_error(shown, "cannot read", errno);
    }
    std::string text;
    try {
      struct stat status {};
      if (::fstat(fd, &status) != 0) throw file_error(shown, "cannot read", errno);
      if (!S_ISREG(status.st_mode)) {
        throw file_error(shown, "cannot undo the interrupted write", "not a journal of zorplan");
      }
      if (status.st_uid != ::geteuid()) {
        throw file_error(shown, "cannot undo the interrupted write",
                         "it was written by another user (user id " + std::to_string(status.st_uid) +
                             "), who undoes it by running zorplan show in the folder");
      }
      text = read_all(fd, shown);
    } catch (...) {
      ::close(fd);
      throw;
    }
    ::close(fd);
    std::optional<Journal> journal;
    try {
      journal = JournalReader(text).read();
    } catch (const FileError& e) {
      throw file_error(shown, "cannot undo the interrupted write", e.what());
    }
    if (!journal) {
      // Cut short while it was being written: the write had made nothing yet.
      if (std::string_view(step) != kPreparing) {
        throw file_error(shown, "cannot undo the interrupted write", "the journal is cut short");
      }
    } else {
      for (const Entry& e : journal->entries) {
        if (e.name.empty() || e.name.find('/') != std::string::npos) {
          throw file_error(shown, "cannot undo the interrupted write", "not a journal of zorplan");
        }
        if (!e.direct && target_now(folder, e.name) != full_target(real_folder, e.target)) {
          throw file_error(shown, "cannot undo the interrupted write",
                           e.name + " no longer leads to " + full_target(real_folder, e.target));
        }
      }
      finish_step(step, *journal, real_folder);
    }
    if (::unlinkat(folder_fd, step, 0) != 0 && errno != ENOENT) throw file_error(shown, "cannot remove", errno);
    ::fsync(folder_fd);
  }
}

bool has_journal(const std::string& folder) {
  for (const char* step : {kReplaced, kReplacing, kPreparing}) {
    if (exists(joined(folder, step))) return true;
  }
  return false;
}

void close_quietly(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

}  // namespace

// ---------------------------------------------------------------------------

// A file read to be copied elsewhere is opened in the folder itself without
// following a symbolic link, and must be a regular file on the opened
// descriptor: a folder handed over by someone else may hold a link to any
// file the reader can read (ln -s /etc/passwd zor.mst), whose bytes would go
// wherever the copy goes.
void PlanFileSet::open_for_copying(File& file, const std::string& name) const {
  file.target = file.shown;
  int fd = -1;
  do {
    fd = ::openat(folder_fd_, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    if (errno == ENOENT) {
      file.kind = Kind::missing;
      return;
    }
    if (errno == ELOOP) throw file_error(file.shown, "cannot read", "a symbolic link; only a regular file is read");
    throw file_error(file.shown, "cannot read", errno);
  }
  struct stat status {};
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    ::close(fd);
    throw file_error(file.shown, "cannot read", S_ISDIR(status.st_mode) ? "Is a directory" : "not a regular file");
  }
  file.kind = Kind::regular;
  file.fd = fd;
  file.length = static_cast<std::uint64_t>(status.st_size);
  file.owner = status.st_uid;
  file.group = status.st_gid;
  file.mode = status.st_mode & 07777;
}

PlanFileSet::PlanFileSet(const std::string& folder, const std::vector<std::string>& names, Access access)
    : folder_(folder), names_(names) {
  folder_fd_ = open_folder(folder);
  lock_folder(folder_fd_, folder);
  try {
    real_folder_ = real_path_of_folder(folder);
    undo_interrupted_write(folder_fd_, folder_, real_folder_);
    for (const std::string& name : names_) {
      File file;
      file.shown = joined(folder_, name);
      if (access == Access::copy) {
        open_for_copying(file, name);
        files_.push_back(std::move(file));
        continue;
      }
      const OutputTarget target = output_target(file.shown);
      file.target = target.path;
      const char* doing = access == Access::replace ? "cannot replace" : "cannot read";
      switch (target.kind) {
        case OutputTarget::Kind::refused:
          throw file_error(file.shown, doing,
                           S_ISDIR(target.status.st_mode) ? "Is a directory" : "not a regular file");
        case OutputTarget::Kind::direct:
          if (access != Access::replace) throw file_error(file.shown, doing, "not a regular file");
          file.kind = Kind::direct;
          break;
        case OutputTarget::Kind::missing:
          file.kind = Kind::missing;
          break;
        case OutputTarget::Kind::regular: {
          file.kind = Kind::regular;
          do {
            file.fd = ::open(file.target.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
          } while (file.fd < 0 && errno == EINTR);
          if (file.fd < 0) throw file_error(file.shown, "cannot read", errno);
          struct stat status {};
          if (::fstat(file.fd, &status) != 0 || !S_ISREG(status.st_mode)) {
            close_quietly(file.fd);
            throw file_error(file.shown, "cannot read", "not a regular file");
          }
          file.length = static_cast<std::uint64_t>(status.st_size);
          file.owner = status.st_uid;
          file.group = status.st_gid;
          file.mode = status.st_mode & 07777;
          break;
        }
      }
      for (const File& other : files_) {
        if (file.kind != Kind::direct && other.kind != Kind::direct && other.target == file.target) {
          close_quietly(file.fd);
          throw file_error(file.shown, doing, "it is the same file as " + other.shown);
        }
      }
      files_.push_back(std::move(file));
    }
  } catch (...) {
    for (File& file : files_) close_quietly(file.fd);
    close_quietly(folder_fd_);
    throw;
  }
}

PlanFileSet::~PlanFileSet() {
  for (File& file : files_) close_quietly(file.fd);
  close_quietly(folder_fd_);  // gives the lock back
}

std::uint64_t PlanFileSet::length(std::size_t file) const { return files_.at(file).length; }

std::string PlanFileSet::read_start(std::size_t file, std::size_t most) const {
  const File& f = files_.at(file);
  if (f.kind != Kind::regular) return {};
  std::string bytes(static_cast<std::size_t>(std::min<std::uint64_t>(most, f.length)), '\0');
  std::size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t n = ::pread(f.fd, bytes.data() + got, bytes.size() - got, static_cast<off_t>(got));
    if (n < 0) {
      if (errno == EINTR) continue;
      throw file_error(f.shown, "cannot read", errno);
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  bytes.resize(got);
  return bytes;
}

namespace {

// Makes a new file at `path` (never following or reusing what is there) with
// the old file's mode and owner, or the usual mode for a new one.
int create_beside(const std::string& path, const std::string& shown, bool existed, mode_t mode) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, existed ? (mode & 0777) : 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) throw file_error(shown, "cannot create", errno);
  return fd;
}

void finish_file(int& fd, const std::string& shown, bool existed, uid_t owner, gid_t group, mode_t mode) {
  if (existed) {
    if (owner != ::geteuid() || group != ::getegid()) static_cast<void>(::fchown(fd, owner, group));
    if (::fchmod(fd, mode) != 0) throw file_error(shown, "cannot write", errno);
  }
  if (::fsync(fd) != 0) throw file_error(shown, "cannot write", errno);
  const int closing = fd;
  fd = -1;
  if (::close(closing) != 0 && errno != EINTR) throw file_error(shown, "cannot write", errno);
}

}  // namespace

void PlanFileSet::replace(const std::vector<Content>& contents) {
  if (contents.size() != files_.size()) throw FileError("replace: one content per file");
  Journal journal{random_token(), {}};
  for (const File& f : files_) {
    journal.entries.push_back(
        {name_of(f.shown), kept_target(real_folder_, f.target), f.kind == Kind::regular, f.kind == Kind::direct});
  }

  // The journal first, on the disk before any file is made.
  {
    const std::string shown = joined(folder_, kPreparing);
    int fd = ::openat(folder_fd_, kPreparing, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) throw file_error(folder_, "cannot write in the folder", errno);
    try {
      write_all(fd, journal_text(journal), shown);
      finish_file(fd, shown, false, 0, 0, 0);
    } catch (...) {
      close_quietly(fd);
      ::unlinkat(folder_fd_, kPreparing, 0);
      throw;
    }
    // Its name reaches the disk with the next step's rename: until then a
    // lost journal would only leave new files beside whole old ones.
  }

  // Undoes the write from `step` when a later part fails; the journal stays
  // for the next program when even that fails.
  const auto undo_from = [&](const char* step) noexcept {
    try {
      finish_step(step, journal, real_folder_);
      ::unlinkat(folder_fd_, step, 0);
      ::fsync(folder_fd_);
    } catch (...) {
    }
  };
  const auto next_step = [&](const char* from, const char* to) {
    if (::renameat(folder_fd_, from, folder_fd_, to) != 0) {
      throw file_error(joined(folder_, from), "cannot rename", errno);
    }
    ::fsync(folder_fd_);
  };

  try {
    // Every new file in full beside its old one, then the devices, then
    // every old file kept under a second name.
    for (std::size_t i = 0; i < files_.size(); ++i) {
      const File& f = files_[i];
      if (f.kind == Kind::direct) continue;
      const bool existed = f.kind == Kind::regular;
      int fd = create_beside(new_path(f.target, journal.token), f.shown, existed, f.mode);
      try {
        write_all(fd, contents[i].head, f.shown);
        if (existed && contents[i].keep_old_from) copy_file_tail(f.fd, f.shown, *contents[i].keep_old_from, fd, f.shown);
        finish_file(fd, f.shown, existed, f.owner, f.group, f.mode);
      } catch (...) {
        close_quietly(fd);
        throw;
      }
    }
    for (std::size_t i = 0; i < files_.size(); ++i) {
      const File& f = files_[i];
      if (f.kind != Kind::direct) continue;
      int fd;
      do {
        fd = ::open(f.target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
      } while (fd < 0 && errno == EINTR);
      if (fd < 0) throw file_error(f.shown, "cannot open", errno);
      try {
        write_all(fd, contents[i].head, f.shown);
      } catch (...) {
        ::close(fd);
        throw;
      }
      if (::close(fd) != 0 && errno != EINTR) throw file_error(f.shown, "cannot write", errno);
    }
    for (const File& f : files_) {
      if (f.kind != Kind::regular) continue;
      const std::string kept = old_path(f.target, journal.token);
      if (::link(f.target.c_str(), kept.c_str()) == 0) continue;
      // No hard link here (a file system without them, or a file of another
      // owner): a copy of the old bytes instead.
      int fd = create_beside(kept, f.shown, true, f.mode);
      try {
        copy_file_tail(f.fd, f.shown, 0, fd, f.shown);
        finish_file(fd, f.shown, true, f.owner, f.group, f.mode);
      } catch (...) {
        close_quietly(fd);
        throw;
      }
    }
    sync_other_folders(real_folder_, journal);
    next_step(kPreparing, kReplacing);
  } catch (...) {
    undo_from(kPreparing);
    throw;
  }

  try {
    for (const File& f : files_) {
      if (f.kind == Kind::direct) continue;
      rename_or_throw(new_path(f.target, journal.token), f.target, f.shown);
    }
    sync_other_folders(real_folder_, journal);
    next_step(kReplacing, kReplaced);
  } catch (...) {
    undo_from(kReplacing);
    throw;
  }

  // All new files are in place; what is left is taking the old ones away.
  // Not flushed: a crash now leaves the journal of a finished write, which
  // the next program only cleans up.
  finish_step(kReplaced, journal, real_folder_);
  if (::unlinkat(folder_fd_, kReplaced, 0) != 0) throw file_error(joined(folder_, kReplaced), "cannot remove", errno);
}

void recover_interrupted_plan_write(const std::string& folder) {
  if (!has_journal(folder)) return;
  int fd = open_folder(folder);
  lock_folder(fd, folder);
  try {
    undo_interrupted_write(fd, folder, real_path_of_folder(folder));
  } catch (...) {
    ::close(fd);
    throw;
  }
  ::close(fd);
}

}  // namespace zor
