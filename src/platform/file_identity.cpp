/*
 * Reduces a path or an open descriptor to a device and inode that can be compared. An existing
 * file is identified by stat at once; for a missing one the loop follows dangling links hop by hop
 * to a name that does not exist, then identifies the directory that would hold it.
 */
#include "platform/file_identity.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace zor {
namespace {

// As many links as the system follows in one path.
constexpr int kMostLinks = 40;

std::optional<FileIdentity> existing(const struct stat& st) {
  FileIdentity identity;
  identity.exists = true;
  identity.device = st.st_dev;
  identity.inode = st.st_ino;
  return identity;
}

}  // namespace

std::optional<FileIdentity> identity_of_path(const std::string& start) {
  std::string path = start;
  for (int links = 0; links <= kMostLinks; ++links) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) return existing(st);
    // Only a missing file goes on from here; after another error, such as denied permission, the
    // identity is unknown.
    if (errno != ENOENT) return std::nullopt;
    const std::size_t slash = path.find_last_of('/');
    const std::string directory = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.empty() || name == "." || name == "..") return std::nullopt;
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
      // A dangling link: a file created through it is created at its target.
      std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 4096) + 1, '\0');
      // The buffer has one byte more than the reported size, so a completely filled one means the
      // target may be cut off.
      const ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
      if (length <= 0 || static_cast<std::size_t>(length) >= target.size()) return std::nullopt;
      target.resize(static_cast<std::size_t>(length));
      // A relative target counts from the link's own directory: a/b pointing to c becomes a/c.
      path = target.front() == '/' ? target : directory + "/" + target;
      continue;
    }
    struct stat dir {};
    if (::stat(directory.c_str(), &dir) != 0 || !S_ISDIR(dir.st_mode)) return std::nullopt;
    FileIdentity identity;
    // With exists left false, this never equals the identity of the directory itself.
    identity.device = dir.st_dev;
    identity.inode = dir.st_ino;
    identity.missing_name = name;
    return identity;
  }
  return std::nullopt;
}

std::optional<FileIdentity> identity_of_descriptor(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return std::nullopt;
  return existing(st);
}

}  // namespace zor
