#pragma once

// The three files of a plan folder, replaced as one set: after a write that
// finished, was refused, failed or was killed at any instant, the folder
// holds either all of the old files or all of the new ones (once the next
// program that looks has undone an interrupted write).
//
// - Writers are serialised by an exclusive flock() on the folder itself. A
//   lock on the folder needs no lock file, so the report program, which also
//   takes it to undo an interrupted write, creates nothing in the folder.
// - A write keeps a journal in the folder while it works, and renames it to
//   mark each step: ".zorplan-journal" while the new files are being made
//   beside the old ones (nothing is replaced yet), ".zorplan-replacing"
//   while they are renamed over the old ones (every old file is then kept
//   as a hard link, ".NAME.TOKEN.zorplan-old"), ".zorplan-replaced" once all
//   new files are in place and only the kept old files are left to delete.
// - Whoever takes the lock next and finds a journal finishes what it says:
//   before ".zorplan-replaced" the old files are put back and the new ones
//   removed; after it the kept old files are removed. Either way no
//   temporary file is left behind.
//
// A file named by a symbolic link is replaced at the link's target; a
// device or FIFO is written directly (before any file is replaced) and has
// no old content to keep; a folder, a socket or a file that cannot be read
// is refused before anything is written. The journal is undone only by the
// user who wrote it.

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zor {

class PlanFileSet {
 public:
  enum class Kind { missing, regular, direct };

  // Opens FOLDER, waits for its lock (held until the object ends), undoes an
  // interrupted write, and looks at each of `names` (plain file names in the
  // folder): each must be missing or a regular file that can be read, and,
  // to be replaced, may also be a device or FIFO. To be copied (read to be
  // kept elsewhere, as an import keeps them), a symbolic link is refused,
  // never followed. Throws FileError naming the folder or the file (nothing
  // has been written then).
  enum class Access { read, copy, replace };
  PlanFileSet(const std::string& folder, const std::vector<std::string>& names, Access access);
  ~PlanFileSet();
  PlanFileSet(const PlanFileSet&) = delete;
  PlanFileSet& operator=(const PlanFileSet&) = delete;

  Kind kind(std::size_t file) const { return files_.at(file).kind; }
  // The length of a regular file (0 for the others).
  std::uint64_t length(std::size_t file) const;
  // The first `most` bytes of a regular file (all when it is shorter); a
  // missing file or a device gives none.
  std::string read_start(std::size_t file, std::size_t most) const;

  // The new content of one file: `head`, followed, when `keep_old_from` is
  // set, by the old file's bytes from that offset to its end, copied without
  // reading them all into memory (holes stay holes).
  struct Content {
    std::string head;
    std::optional<std::uint64_t> keep_old_from;
  };
  // Replaces every file by its content (one per name, in order), as a set.
  // Throws FileError naming the file; the old files are then in place.
  void replace(const std::vector<Content>& contents);

 private:
  struct File {
    std::string shown;   // the path as messages give it
    std::string target;  // where it is replaced: the link target, resolved
    Kind kind = Kind::missing;
    int fd = -1;         // the old file, open for reading
    std::uint64_t length = 0;
    uid_t owner = 0;
    gid_t group = 0;
    mode_t mode = 0;
  };
  void open_for_copying(File& file, const std::string& name) const;

  std::string folder_;
  std::string real_folder_;
  int folder_fd_ = -1;
  std::vector<std::string> names_;
  std::vector<File> files_;
};

// Undoes an interrupted write of the folder's plan files, as PlanFileSet
// does when it opens the folder: does nothing (and takes no lock) when the
// folder holds no journal. The report program calls it after entering its
// folder and before reading any file. Throws FileError when a journal cannot
// be undone (the message says what to do).
void recover_interrupted_plan_write(const std::string& folder);

}  // namespace zor
