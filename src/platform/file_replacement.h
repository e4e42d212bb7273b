#pragma once

// Replacing one output file safely: the new bytes go to a temporary file in
// the target's own folder and are renamed over the target only when they
// are complete and on the disk, so that a failed or killed program leaves
// the old file whole. What the path names decides how:
// - a regular file, or none yet: replaced by rename (a new file gets the
//   usual mode, 0666 less the umask; a replaced one keeps its mode and,
//   where the system lets it, its owner);
// - a symbolic link: followed, and its target replaced (a link whose target
//   does not exist yet creates it, as a shell's redirection does);
// - a device or a FIFO: written directly, as the path asks;
// - a folder (or anything else): refused, nothing written.
// Temporary files get unique names, are created with O_CREAT | O_EXCL |
// O_NOFOLLOW (a file or link planted at any name is never followed or
// reused) and are removed again on every failure.

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace zor {

// A file that cannot be read or written: the message names the file, what
// was being done and the system's reason ("out.pdf: cannot create:
// Permission denied").
class FileError : public std::runtime_error {
 public:
  explicit FileError(const std::string& message) : std::runtime_error(message) {}
};

// "PATH: DOING: the text of error_number".
FileError file_error(const std::string& path, const std::string& doing, int error_number);
// "PATH: DOING: REASON".
FileError file_error(const std::string& path, const std::string& doing, const std::string& reason);

// What a path leads to once its symbolic links are followed.
struct OutputTarget {
  enum class Kind { missing, regular, direct, refused };
  std::string path;          // the file finally named (the path itself when it is no link)
  Kind kind = Kind::missing; // direct: a device or FIFO, written as it is
  struct stat status {};     // when it exists
};
// Follows the links of `path` (at most 40). A link loop or a path through
// something that is no folder throws FileError; a path that ends at a
// folder or a socket gives Kind::refused.
OutputTarget output_target(const std::string& path);

// The folder and the last name of a path ("a/b/c" gives "a/b" and "c",
// "c" gives "." and "c").
std::string folder_of(const std::string& path);
std::string name_of(const std::string& path);

// Writes all of `bytes`, through interruptions; throws FileError(path,
// "cannot write") on failure.
void write_all(int fd, std::string_view bytes, const std::string& path);
// Copies the bytes of `from` from offset `start` to its end (its length at
// the call) to the end of `to`, keeping holes as holes: only the parts of
// the file that hold data are read and written, so that a sparse file of
// many gigabytes costs only what it stores.
void copy_file_tail(int from, const std::string& from_path, std::uint64_t start, int to, const std::string& to_path);
// Flushes the folder's entries (renames, new names) to the disk; a folder
// that cannot be opened for this is left as it is.
void sync_folder(const std::string& folder);
// A random name part of 16 hexadecimal digits.
std::string random_token();

// One output file being written. The constructor checks the path and opens
// where the bytes go; nothing of the target changes before commit().
class FileReplacement {
 public:
  struct Options {
    // Write into an unnamed temporary file (O_TMPFILE) that gets its unique
    // name only at commit, so that a killed program leaves nothing behind;
    // where the system has none, a named one is used.
    bool unnamed_temporary = true;
  };

  // Throws FileError naming the path: a folder, a missing folder, no right
  // to create the temporary file, a device that cannot be opened.
  explicit FileReplacement(const std::string& path);
  FileReplacement(const std::string& path, Options options);
  ~FileReplacement();
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;

  const std::string& path() const { return path_; }
  int descriptor() const { return fd_; }
  bool direct() const { return target_.kind == OutputTarget::Kind::direct; }
  void write(std::string_view bytes) { write_all(fd_, bytes, path_); }

  // The bytes on the disk and the descriptor closed; the temporary file
  // keeps its (now given) name until commit(). For many files that are
  // committed together at the end without holding a descriptor each.
  void finish();
  // Puts the new file in the target's place (or, for a device or FIFO,
  // finishes writing it). Throws FileError; the target is then unchanged.
  void commit();
  // Drops the new bytes: the temporary file is removed (nothing to undo
  // for a device). Also done by the destructor without commit().
  void abandon() noexcept;

 private:
  void open_temporary(const Options& options);
  void give_name();
  std::string temporary_path() const;

  std::string path_;
  OutputTarget target_;
  std::string folder_;
  int folder_fd_ = -1;
  int fd_ = -1;
  std::string temporary_name_;  // empty while unnamed
  bool unnamed_ = false;
  bool done_ = false;
};

// Writes `bytes` as the new content of `path`, as above.
void replace_file(const std::string& path, std::string_view bytes);

}  // namespace zor
