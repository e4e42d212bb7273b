#include "platform/file_replacement.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

namespace zor {

FileError file_error(const std::string& path, const std::string& doing, int error_number) {
  return file_error(path, doing, std::string(std::strerror(error_number)));
}

FileError file_error(const std::string& path, const std::string& doing, const std::string& reason) {
  return FileError(path + ": " + doing + ": " + reason);
}

std::string folder_of(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string name_of(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

namespace {

std::string real_path(const std::string& path, const std::string& shown) {
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (!resolved) throw file_error(shown, "cannot write", errno);
  std::string out(resolved);
  std::free(resolved);
  return out;
}

std::string read_link(const std::string& path) {
  std::vector<char> buffer(256);
  for (;;) {
    const ssize_t n = ::readlink(path.c_str(), buffer.data(), buffer.size());
    if (n < 0) throw file_error(path, "cannot follow the link", errno);
    if (static_cast<std::size_t>(n) < buffer.size()) return std::string(buffer.data(), static_cast<std::size_t>(n));
    buffer.resize(buffer.size() * 2);
  }
}

// A name that a folder may hold as a file.
bool is_file_name(const std::string& name) { return !name.empty() && name != "." && name != ".."; }

// The path of a target that does not exist: its folder resolved, so that
// the new file is created where every program reading the path finds it.
std::string missing_target(const std::string& path, const std::string& shown) {
  const std::string name = name_of(path);
  if (!is_file_name(name)) throw file_error(shown, "cannot write", EISDIR);
  const std::string folder = real_path(folder_of(path), shown);
  return (folder == "/" ? "" : folder) + "/" + name;
}

}  // namespace

OutputTarget output_target(const std::string& path) {
  OutputTarget target;
  struct stat status {};
  // stat follows every link, also the system's own (/dev/stdout, /proc/self/fd/N).
  if (::stat(path.c_str(), &status) == 0) {
    target.status = status;
    if (S_ISREG(status.st_mode)) {
      target.kind = OutputTarget::Kind::regular;
      target.path = real_path(path, path);
    } else if (S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode) || S_ISFIFO(status.st_mode)) {
      target.kind = OutputTarget::Kind::direct;
      target.path = path;
    } else {
      target.kind = OutputTarget::Kind::refused;
      target.path = path;
    }
    return target;
  }
  if (errno != ENOENT) throw file_error(path, "cannot write", errno);
  // Nothing there: the path itself, or a link whose target is missing.
  std::string current = path;
  for (int hops = 0; hops < 40; ++hops) {
    if (::lstat(current.c_str(), &status) != 0) {
      if (errno != ENOENT) throw file_error(path, "cannot write", errno);
      target.kind = OutputTarget::Kind::missing;
      target.path = missing_target(current, path);
      return target;
    }
    if (!S_ISLNK(status.st_mode)) {
      // Made meanwhile: look again from the start.
      return output_target(path);
    }
    const std::string link = read_link(current);
    current = !link.empty() && link[0] == '/' ? link : folder_of(current) + "/" + link;
  }
  throw file_error(path, "cannot write", ELOOP);
}

void write_all(int fd, std::string_view bytes, const std::string& path) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      throw file_error(path, "cannot write", errno);
    }
    if (n == 0) throw file_error(path, "cannot write", EIO);
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

namespace {

// Copies [offset, end) of `from` to the end of `to` with copy_file_range,
// or read and write where the system cannot.
void copy_range(int from, const std::string& from_path, std::uint64_t offset, std::uint64_t end, int to,
                const std::string& to_path) {
  bool kernel_copy = true;
  std::vector<char> buffer;
  while (offset < end) {
    const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(end - offset, 1u << 30));
    if (kernel_copy) {
      loff_t in_offset = static_cast<loff_t>(offset);
      const ssize_t n = ::copy_file_range(from, &in_offset, to, nullptr, wanted, 0);
      if (n > 0) {
        offset += static_cast<std::uint64_t>(n);
        continue;
      }
      if (n == 0) throw file_error(from_path, "cannot read", "the file became shorter");
      if (errno == EINTR) continue;
      if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP && errno != EBADF) {
        // Which side failed is not told; a full disk is the writing side.
        throw file_error(errno == ENOSPC || errno == EDQUOT ? to_path : from_path, "cannot copy", errno);
      }
      kernel_copy = false;
      buffer.resize(1 << 16);
    }
    const ssize_t n = ::pread(from, buffer.data(), std::min(wanted, buffer.size()), static_cast<off_t>(offset));
    if (n < 0) {
      if (errno == EINTR) continue;
      throw file_error(from_path, "cannot read", errno);
    }
    if (n == 0) throw file_error(from_path, "cannot read", "the file became shorter");
    write_all(to, std::string_view(buffer.data(), static_cast<std::size_t>(n)), to_path);
    offset += static_cast<std::uint64_t>(n);
  }
}

}  // namespace

void copy_file_tail(int from, const std::string& from_path, std::uint64_t start, int to, const std::string& to_path) {
  struct stat status {};
  if (::fstat(from, &status) != 0) throw file_error(from_path, "cannot read", errno);
  const auto length = static_cast<std::uint64_t>(status.st_size);
  if (start >= length) return;
  const off_t base = ::lseek(to, 0, SEEK_END);
  if (base < 0) throw file_error(to_path, "cannot write", errno);
  // The data parts one by one (SEEK_DATA / SEEK_HOLE); the holes between
  // them are left by seeking past them and set the length at the end.
  std::uint64_t at = start;
  while (at < length) {
    off_t data = ::lseek(from, static_cast<off_t>(at), SEEK_DATA);
    if (data < 0) {
      if (errno == ENXIO) break;  // only a hole is left
      // No hole information: the rest as data.
      copy_range(from, from_path, at, length, to, to_path);
      at = length;
      break;
    }
    off_t hole = ::lseek(from, data, SEEK_HOLE);
    if (hole < 0 || static_cast<std::uint64_t>(hole) > length) hole = static_cast<off_t>(length);
    if (::lseek(to, base + (data - static_cast<off_t>(start)), SEEK_SET) < 0) {
      throw file_error(to_path, "cannot write", errno);
    }
    copy_range(from, from_path, static_cast<std::uint64_t>(data), static_cast<std::uint64_t>(hole), to, to_path);
    at = static_cast<std::uint64_t>(hole);
  }
  if (::ftruncate(to, base + static_cast<off_t>(length - start)) != 0) throw file_error(to_path, "cannot write", errno);
  if (::lseek(to, 0, SEEK_END) < 0) throw file_error(to_path, "cannot write", errno);
}

void sync_folder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

std::string random_token() {
  unsigned char bytes[8];
  std::size_t got = 0;
  while (got < sizeof bytes) {
    const ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      // No random source: the time and the process make the name unique enough
      // for O_EXCL, which refuses a clash anyway.
      const auto value = static_cast<unsigned long long>(::getpid()) * 1000003ull ^
                         static_cast<unsigned long long>(::time(nullptr)) ^ reinterpret_cast<std::uintptr_t>(&got);
      std::memcpy(bytes, &value, sizeof bytes);
      break;
    }
    got += static_cast<std::size_t>(n);
  }
  static const char kHex[] = "0123456789abcdef";
  std::string token;
  for (unsigned char b : bytes) {
    token += kHex[b >> 4];
    token += kHex[b & 15];
  }
  return token;
}

// ---------------------------------------------------------------------------

FileReplacement::FileReplacement(const std::string& path) : FileReplacement(path, Options{}) {}

FileReplacement::FileReplacement(const std::string& path, Options options) : path_(path) {
  target_ = output_target(path);
  switch (target_.kind) {
    case OutputTarget::Kind::refused:
      throw file_error(path, "cannot write", S_ISDIR(target_.status.st_mode) ? "Is a directory"
                                                                                : "not a file, a device or a FIFO");
    case OutputTarget::Kind::direct:
      // O_NOCTTY: a terminal named here does not become the controlling one.
      do {
        fd_ = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
      } while (fd_ < 0 && errno == EINTR);
      if (fd_ < 0) throw file_error(path, "cannot open", errno);
      return;
    case OutputTarget::Kind::regular:
    case OutputTarget::Kind::missing:
      open_temporary(options);
      return;
  }
}

void FileReplacement::open_temporary(const Options& options) {
  folder_ = folder_of(target_.path);
  folder_fd_ = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder_fd_ < 0 && errno == EACCES) folder_fd_ = ::open(folder_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (folder_fd_ < 0) throw file_error(path_, "cannot create", errno);
  const bool existing = target_.kind == OutputTarget::Kind::regular;
  // Never more open than the target will be: its own bits, or the usual mode
  // less the umask for a new file.
  const mode_t mode = existing ? (target_.status.st_mode & 0777) : 0666;
  if (options.unnamed_temporary && ::access("/proc/self/fd", X_OK) == 0) {
    fd_ = ::openat(folder_fd_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
    if (fd_ >= 0) {
      unnamed_ = true;
      return;
    }
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL && errno != ENOENT) {
      throw file_error(path_, "cannot create", errno);
    }
  }
  for (int attempt = 0; fd_ < 0; ++attempt) {
    temporary_name_ = "." + name_of(target_.path) + "." + random_token() + ".part";
    fd_ = ::openat(folder_fd_, temporary_name_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd_ < 0 && (errno != EEXIST || attempt == 100)) {
      const int error = errno;
      temporary_name_.clear();
      throw file_error(path_, "cannot create", error);
    }
  }
}

void FileReplacement::give_name() {
  const std::string proc = "/proc/self/fd/" + std::to_string(fd_);
  for (int attempt = 0;; ++attempt) {
    const std::string name = "." + name_of(target_.path) + "." + random_token() + ".part";
    if (::linkat(AT_FDCWD, proc.c_str(), folder_fd_, name.c_str(), AT_SYMLINK_FOLLOW) == 0 ||
        ::linkat(fd_, "", folder_fd_, name.c_str(), AT_EMPTY_PATH) == 0) {
      temporary_name_ = name;
      unnamed_ = false;
      return;
    }
    if (errno != EEXIST || attempt == 100) throw file_error(path_, "cannot create", errno);
  }
}

void FileReplacement::finish() {
  if (fd_ < 0) return;
  if (direct()) {
    // A device or pipe may have nothing to flush (EINVAL); a failure to
    // deliver shows in fsync or close.
    if (::fsync(fd_) != 0 && errno != EINVAL && errno != EROFS && errno != ENOTSUP) {
      throw file_error(path_, "cannot write", errno);
    }
  } else {
    if (target_.kind == OutputTarget::Kind::regular) {
      // The replaced file's owner where the system allows it (a program run
      // by root does not take the user's file over), then its exact mode.
      if (target_.status.st_uid != ::geteuid() || target_.status.st_gid != ::getegid()) {
        static_cast<void>(::fchown(fd_, target_.status.st_uid, target_.status.st_gid));
      }
      if (::fchmod(fd_, target_.status.st_mode & 07777) != 0) throw file_error(path_, "cannot write", errno);
    }
    if (::fsync(fd_) != 0) throw file_error(path_, "cannot write", errno);
    if (unnamed_) give_name();
    // Only names are needed from here on: many finished files do not hold
    // a descriptor each.
    ::close(folder_fd_);
    folder_fd_ = -1;
  }
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0 && errno != EINTR) throw file_error(path_, "cannot write", errno);
}

std::string FileReplacement::temporary_path() const {
  return folder_ == "/" ? "/" + temporary_name_ : folder_ + "/" + temporary_name_;
}

void FileReplacement::commit() {
  if (done_) return;
  finish();
  if (!direct()) {
    if (::rename(temporary_path().c_str(), target_.path.c_str()) != 0) {
      throw file_error(path_, "cannot replace", errno);
    }
    temporary_name_.clear();
    sync_folder(folder_);
  }
  done_ = true;
}

void FileReplacement::abandon() noexcept {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temporary_name_.empty()) ::unlink(temporary_path().c_str());
  temporary_name_.clear();
  done_ = true;
}

FileReplacement::~FileReplacement() {
  if (!done_) abandon();
  if (folder_fd_ >= 0) ::close(folder_fd_);
}

void replace_file(const std::string& path, std::string_view bytes) {
  FileReplacement file(path);
  file.write(bytes);
  file.commit();
}

}  // namespace zor
