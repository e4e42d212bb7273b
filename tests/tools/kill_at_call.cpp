// Preloaded into a tool by the tests of tests/tools (LD_PRELOAD): ends the
// program with SIGKILL just before its Nth call that changes a file
// (ZOR_KILL_AT_CALL=N), so that a test can stop a write at every one of its
// steps in turn, as kill -9 would at that instant. With ZOR_COUNT_CALLS_TO=
// FILE it writes the number of such calls into FILE at the program's end
// instead.

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace {

// Shared by all the wrappers, so N counts changing calls of every kind together, in the order
// made.
long calls = 0;

long kill_at() {
  // Read once, at the first changing call. An unset variable gives 0, which never matches, because
  // the count is at least 1 when compared.
  static const long at = [] {
    const char* text = std::getenv("ZOR_KILL_AT_CALL");
    return text ? std::atol(text) : 0L;
  }();
  return at;
}

void changing_call() {
  // Counted before the real function is called: with N=3 the first two calls have taken effect and
  // the third has not. SIGKILL cannot be caught, so no cleanup runs and no buffered output is
  // flushed.
  ++calls;
  if (calls == kill_at()) ::raise(SIGKILL);
}

// RTLD_NEXT finds the definition after this library's own in the search order; calling the
// function by name would come back to the wrapper. F must match the real function's signature,
// since the cast is not checked.
template <class F>
F next(const char* name) {
  return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

// Runs at a normal exit. A process ended by SIGKILL never gets here, so it writes no count.
__attribute__((destructor)) void report_count() {
  if (const char* path = std::getenv("ZOR_COUNT_CALLS_TO")) {
    if (FILE* out = std::fopen(path, "w")) {
      std::fprintf(out, "%ld\n", calls);
      std::fclose(out);
    }
  }
}

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
  va_list list;
  va_start(list, flags);
  // The mode is an optional variadic argument. With none of these bits set it is not read, and 0
  // is handed on.
  const mode_t mode = (flags & (O_CREAT | O_TMPFILE)) ? va_arg(list, mode_t) : 0;
  va_end(list);
  // Truncation counts because it empties an existing file at once. A plain open for reading does
  // not, nor does opening an existing file just for writing; the writes that follow are counted
  // themselves.
  if (flags & (O_CREAT | O_TRUNC | O_TMPFILE)) changing_call();
  return next<int (*)(const char*, int, ...)>("open")(path, flags, mode);
}
// A separate symbol that programs built for large files call, so it needs its own wrapper to be
// counted.
int open64(const char* path, int flags, ...) {
  va_list list;
  va_start(list, flags);
  const mode_t mode = (flags & (O_CREAT | O_TMPFILE)) ? va_arg(list, mode_t) : 0;
  va_end(list);
  if (flags & (O_CREAT | O_TRUNC | O_TMPFILE)) changing_call();
  return next<int (*)(const char*, int, ...)>("open64")(path, flags, mode);
}
int openat(int folder, const char* path, int flags, ...) {
  va_list list;
  va_start(list, flags);
  const mode_t mode = (flags & (O_CREAT | O_TMPFILE)) ? va_arg(list, mode_t) : 0;
  va_end(list);
  if (flags & (O_CREAT | O_TRUNC | O_TMPFILE)) changing_call();
  return next<int (*)(int, const char*, int, ...)>("openat")(folder, path, flags, mode);
}
ssize_t write(int fd, const void* data, size_t length) {
  // Standard input, output and error are left out, so a tool's messages do not shift the
  // numbering. One call counts once, whatever its length.
  if (fd > 2) changing_call();
  return next<ssize_t (*)(int, const void*, size_t)>("write")(fd, data, length);
}
int fsync(int fd) {
  // This changes no content, but counting it lets a test stop the tool after a write and before
  // the data is forced to disk.
  changing_call();
  return next<int (*)(int)>("fsync")(fd);
}
int ftruncate(int fd, off_t length) {
  changing_call();
  return next<int (*)(int, off_t)>("ftruncate")(fd, length);
}
int fchmod(int fd, mode_t mode) {
  changing_call();
  return next<int (*)(int, mode_t)>("fchmod")(fd, mode);
}
int link(const char* from, const char* to) {
  changing_call();
  return next<int (*)(const char*, const char*)>("link")(from, to);
}
int linkat(int from_folder, const char* from, int to_folder, const char* to, int flags) {
  changing_call();
  return next<int (*)(int, const char*, int, const char*, int)>("linkat")(from_folder, from, to_folder, to, flags);
}
int rename(const char* from, const char* to) {
  // Killing here leaves both names as they were before the rename, for instance a finished new
  // file beside the old one.
  changing_call();
  return next<int (*)(const char*, const char*)>("rename")(from, to);
}
int renameat(int from_folder, const char* from, int to_folder, const char* to) {
  changing_call();
  return next<int (*)(int, const char*, int, const char*)>("renameat")(from_folder, from, to_folder, to);
}
int unlink(const char* path) {
  changing_call();
  return next<int (*)(const char*)>("unlink")(path);
}
int unlinkat(int folder, const char* path, int flags) {
  changing_call();
  return next<int (*)(int, const char*, int)>("unlinkat")(folder, path, flags);
}
ssize_t copy_file_range(int from, loff_t* from_offset, int to, loff_t* to_offset, size_t length, unsigned flags) {
  // May copy less than asked, so a tool that calls it in a loop has each round counted and can be
  // stopped between two parts of a copy.
  changing_call();
  return next<ssize_t (*)(int, loff_t*, int, loff_t*, size_t, unsigned)>("copy_file_range")(from, from_offset, to,
                                                                                           to_offset, length, flags);
}

}  // extern "C"
