#pragma once

// Which file a path names, for telling whether two paths are the same file:
// an existing file by its device and inode (so that hard links, symbolic
// links and different spellings of one path compare equal), a missing one by
// the directory and the name it would be created under (a dangling symbolic
// link followed to its target, as an open that creates a file follows it).

#include <sys/types.h>

#include <optional>
#include <string>

namespace zor {

struct FileIdentity {
  bool exists = false;
  // The file itself when it exists; otherwise the directory it would be
  // created in.
  dev_t device = 0;
  ino_t inode = 0;
  std::string missing_name;  // the name in that directory, when missing

  bool operator==(const FileIdentity&) const = default;
};

// The identity of a path (relative paths from the working directory);
// nullopt when it can be neither reached nor created (its directory is
// missing or out of reach).
std::optional<FileIdentity> identity_of_path(const std::string& path);

// The identity of an open file descriptor.
std::optional<FileIdentity> identity_of_descriptor(int fd);

}  // namespace zor
