// What the tools' output paths replace: a regular file by rename (keeping
// its mode), the target of a symbolic link, a device or FIFO written
// directly; a folder is refused. Temporary files never follow a planted
// link and never stay behind.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "planfile/plan_toml.h"
#include "platform/file_replacement.h"
#include "support/tool_runs.h"
#include "tool_processes.h"

namespace {

namespace fs = std::filesystem;
using zortest::ProcessResult;

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// One way of writing an output file: the command for an output path (run in
// `folder`, which holds a family and a stream) and what the file's bytes
// begin with.
struct Writer {
  const char* name;
  // Builds the whole argument list, program first, as run_process() takes it. Both paths are
  // absolute or as the caller gives them; nothing here creates `out`.
  std::function<std::vector<std::string>(const std::string& folder, const std::string& out)> command;
  std::string begins_with;
};

// The tests loop over this table, so a writer added here goes through the link, device, FIFO,
// folder and mode checks without further code. Its command must work in a plain Workspace and must
// replace an existing output without asking, which is why "zorplan new" is given --force.
const std::vector<Writer>& writers() {
  static const std::vector<Writer> all = {
      {"zorprint -o",
       [](const std::string& folder, const std::string& out) {
         return std::vector<std::string>{zortest::tool_binary("zorprint"), folder + "/in.prn", "-o", out};
       },
       "%PDF"},
      {"zorplan new",
       [](const std::string&, const std::string& out) {
         return std::vector<std::string>{zortest::tool_binary("zorplan"), "new", "--force", out};
       },
       "# "},
      {"zorplan export -o",
       [](const std::string& folder, const std::string& out) {
         return std::vector<std::string>{zortest::tool_binary("zorplan"), "export", "-C", folder, "--date",
                                         "2025-09-01", "--format", "csv", "-o", out};
       },
       "child,name"},
  };
  return all;
}

struct Workspace {
  // Declared before `folder`, which is initialized from it; its destructor removes everything the
  // test made.
  zortest::TempDir temp;
  std::string folder = temp.path();
  Workspace() {
    zortest::put_file(folder + "/plan.toml", zor::write_plan_toml(zor::sample_plan(zor::CalendarDate{2026, 3, 5})));
    // One page: a line of text, its line end and the form feed that ends the page.
    zortest::put_file(folder + "/in.prn", "A PAGE\r\n\f");
    const auto run = zortest::run_tool("zorplan", {"write", folder + "/plan.toml", "-C", folder, "--date", "2025-09-01"});
    // EXPECT rather than ASSERT, because ASSERT returns from the function and cannot be used in a
    // constructor. A failed write is therefore reported, and the test still goes on.
    EXPECT_EQ(run.exit_status, 0) << run.err;
  }
  std::string path(const std::string& name) const { return folder + "/" + name; }
};

// Names a run leaves beside its output that it made for itself.
std::vector<std::string> temporary_names(const std::string& folder) {
  std::vector<std::string> names;
  for (const std::string& name : zortest::folder_names(folder)) {
    // A leading dot or the ending .part marks a temporary file; the tests give none of their own
    // files such a name where they call this, so an empty result means the run cleaned up.
    if (name.starts_with(".") || name.ends_with(".part")) names.push_back(name);
  }
  return names;
}

mode_t mode_of(const std::string& path) {
  // Zeroed first, so a path that cannot be read gives mode 0, which differs from every mode the
  // tests expect.
  struct stat status {};
  ::stat(path.c_str(), &status);
  // Keeps the permission, setuid, setgid and sticky bits and drops the file type, so a regular
  // file with 0604 compares equal to 0604.
  return status.st_mode & 07777;
}

TEST(OutputPaths, ALinkIsFollowedAndItsTargetReplaced) {
  for (const Writer& writer : writers()) {
    SCOPED_TRACE(writer.name);
    // A new workspace for each writer, so that one writer's output cannot satisfy the checks on
    // the next.
    const Workspace w;
    fs::create_directory(w.path("elsewhere"));
    zortest::put_file(w.path("elsewhere/target"), "old");
    ::chmod(w.path("elsewhere/target").c_str(), 0604);
    fs::create_symlink("elsewhere/target", w.path("link"));
    // The target does not exist yet: the run has to create elsewhere/not-yet through the link.
    // Both targets are relative, so they are resolved from the folder that holds the link.
    fs::create_symlink("elsewhere/not-yet", w.path("dangling"));
    for (const char* out : {"link", "dangling"}) {
      const ProcessResult run = zortest::run_process(writer.command(w.folder, w.path(out)));
      ASSERT_EQ(run.exit_status, 0) << out << ": " << run.err;
      // A rename onto the path as given would have put a regular file in the link's place.
      EXPECT_TRUE(fs::is_symlink(w.path(out))) << out;
    }
    EXPECT_TRUE(zortest::file_bytes(w.path("elsewhere/target")).starts_with(writer.begins_with));
    EXPECT_TRUE(zortest::file_bytes(w.path("elsewhere/not-yet")).starts_with(writer.begins_with));
    // 0604 is unlike the usual 0644 or 0600 of a new file, so it shows that the old target's mode
    // was carried over.
    EXPECT_EQ(mode_of(w.path("elsewhere/target")), 0604u);
    // Both folders are searched, since a temporary file could have been made beside the target or
    // beside the link.
    EXPECT_TRUE(temporary_names(w.path("elsewhere")).empty());
    EXPECT_TRUE(temporary_names(w.folder).empty());
  }
}

TEST(OutputPaths, ADeviceOrFifoIsWrittenDirectly) {
  for (const Writer& writer : writers()) {
    SCOPED_TRACE(writer.name);
    const Workspace w;
    fs::create_symlink("/dev/null", w.path("null"));
    const ProcessResult to_null = zortest::run_process(writer.command(w.folder, w.path("null")));
    EXPECT_EQ(to_null.exit_status, 0) << to_null.err;
    EXPECT_EQ(fs::read_symlink(w.path("null")), "/dev/null");
    EXPECT_TRUE(fs::is_character_file("/dev/null"));

    // Every write to /dev/full fails for lack of space, which tests the error path. The message
    // must name the path the user gave, not the device behind it.
    fs::create_symlink("/dev/full", w.path("full"));
    const ProcessResult to_full = zortest::run_process(writer.command(w.folder, w.path("full")));
    EXPECT_EQ(to_full.exit_status, 1);
    EXPECT_TRUE(has(to_full.err, w.path("full") + ": cannot write: No space left on device")) << to_full.err;
    EXPECT_TRUE(fs::is_symlink(w.path("full")));

    ASSERT_EQ(::mkfifo(w.path("fifo").c_str(), 0600), 0);
    // The reader has to be started before the run, because opening a FIFO for writing blocks until
    // some process opens it for reading.
    auto reader = zortest::read_fifo_in_background(w.path("fifo"));
    const ProcessResult to_fifo = zortest::run_process(writer.command(w.folder, w.path("fifo")));
    // A reader still waiting (the run failed before it opened the FIFO) is let go.
    const int release = ::open(w.path("fifo").c_str(), O_WRONLY | O_NONBLOCK);
    // With O_NONBLOCK the open fails at once when nobody is reading, the normal case after a good
    // run. When it succeeds, closing it gives the waiting reader its end of file; without this,
    // reader.get() below could wait forever.
    if (release >= 0) ::close(release);
    EXPECT_EQ(to_fifo.exit_status, 0) << to_fifo.err;
    EXPECT_TRUE(reader.get().starts_with(writer.begins_with));
    EXPECT_TRUE(fs::is_fifo(w.path("fifo")));
    EXPECT_TRUE(temporary_names(w.folder).empty());
  }
}

TEST(OutputPaths, AFolderIsRefusedAndAFileKeepsItsMode) {
  for (const Writer& writer : writers()) {
    SCOPED_TRACE(writer.name);
    const Workspace w;
    fs::create_directory(w.path("folder"));
    ::chmod(w.path("folder").c_str(), 0751);
    const ProcessResult to_folder = zortest::run_process(writer.command(w.folder, w.path("folder")));
    EXPECT_EQ(to_folder.exit_status, 1);
    EXPECT_TRUE(has(to_folder.err, w.path("folder") + ": cannot write: Is a directory")) << to_folder.err;
    EXPECT_TRUE(fs::is_directory(w.path("folder")));
    // The output must not be put inside the folder under some other name either.
    EXPECT_TRUE(fs::is_empty(w.path("folder")));

    zortest::put_file(w.path("kept"), "old");
    ::chmod(w.path("kept").c_str(), 0600);
    ProcessResult run = zortest::run_process(writer.command(w.folder, w.path("kept")));
    EXPECT_EQ(run.exit_status, 0) << run.err;
    EXPECT_EQ(mode_of(w.path("kept")), 0600u);
    // A new file takes the usual mode less the umask, never a folder's.
    run = zortest::run_redirected(writer.command(w.folder, w.path("new")), "", {}, "umask 027;");
    EXPECT_EQ(run.exit_status, 0) << run.err;
    // 0666 less the umask 027 is 0640: the group loses write and the others lose everything.
    EXPECT_EQ(mode_of(w.path("new")), 0640u);
    EXPECT_TRUE(temporary_names(w.folder).empty());
  }
}

TEST(OutputPaths, ALinkPlantedAtTheOldTemporaryNameIsNotFollowed) {
  const Workspace w;
  zortest::put_file(w.path("victim"), "not a PDF");
  // Opening out.pdf.part in the ordinary way would follow this link and overwrite the victim.
  fs::create_symlink(w.path("victim"), w.path("out.pdf.part"));
  const ProcessResult run = zortest::run_tool("zorprint", {w.path("in.prn"), "-o", w.path("out.pdf")});
  ASSERT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(zortest::file_bytes(w.path("victim")), "not a PDF");
  // Guards against the planted link itself being renamed to out.pdf, which would leave the output
  // pointing at the victim.
  EXPECT_FALSE(fs::is_symlink(w.path("out.pdf")));
  EXPECT_TRUE(zortest::file_bytes(w.path("out.pdf")).starts_with("%PDF"));
}

// One run meets all three cases: page 1 goes through a link, page 2 into a FIFO and page 3 to a
// new file.
TEST(OutputPaths, PngPagesFollowTheSameRules) {
  const Workspace w;
  fs::create_directory(w.path("pages"));
  fs::create_directory(w.path("elsewhere"));
  zortest::put_file(w.path("elsewhere/first.png"), "old");
  // The target is resolved from pages, the link's own folder, hence the leading "..".
  fs::create_symlink("../elsewhere/first.png", w.path("pages/page-001.png"));
  zortest::put_file(w.path("in.prn"), "ONE\r\n\fTWO\r\n\fTHREE\r\n\f");
  ASSERT_EQ(::mkfifo(w.path("pages/page-002.png").c_str(), 0600), 0);
  auto reader = zortest::read_fifo_in_background(w.path("pages/page-002.png"));
  const ProcessResult run =
      zortest::run_tool("zorprint", {w.path("in.prn"), "-o", w.path("out.pdf"), "--png", w.path("pages")});
  // As for the single FIFO above, this lets go a reader that the run never reached, and must come
  // before reader.get().
  const int release = ::open(w.path("pages/page-002.png").c_str(), O_WRONLY | O_NONBLOCK);
  if (release >= 0) ::close(release);
  ASSERT_EQ(run.exit_status, 0) << run.err;
  EXPECT_TRUE(fs::is_symlink(w.path("pages/page-001.png")));
  EXPECT_TRUE(zortest::file_bytes(w.path("elsewhere/first.png")).starts_with("\x89PNG"));
  EXPECT_TRUE(reader.get().starts_with("\x89PNG"));
  EXPECT_TRUE(fs::is_fifo(w.path("pages/page-002.png")));
  EXPECT_TRUE(zortest::file_bytes(w.path("pages/page-003.png")).starts_with("\x89PNG"));
  // The exact list also shows that no temporary file stayed among the pages.
  EXPECT_EQ(zortest::folder_names(w.path("pages")),
            (std::vector<std::string>{"page-001.png", "page-002.png", "page-003.png"}));
}

TEST(OutputPaths, AFailingPngFolderIsFoundBeforeAnythingIsWritten) {
  // As root, one case below runs as another user, who must be able to get into the temporary
  // folder; when that is not possible the test is skipped with the reason.
  if (zortest::running_as_root()) {
    const std::string closed = zortest::closed_to_unprivileged(std::filesystem::temp_directory_path());
    if (!closed.empty()) GTEST_SKIP() << closed;
  }
  const Workspace w;
  zortest::put_file(w.path("out.pdf"), "older PDF");
  zortest::put_file(w.path("a-file"), "");
  // Mode 0555 lets others enter and list the folder but not write. The modes set after it open the
  // workspace and its files to the other user, so that locked is refused for its own permissions.
  fs::create_directory(w.path("locked"));
  ::chmod(w.path("locked").c_str(), 0555);
  ::chmod(w.folder.c_str(), 0755);
  ::chmod(w.path("in.prn").c_str(), 0644);
  ::chmod(w.path("out.pdf").c_str(), 0666);
  const struct {
    std::string folder;
    std::string message;
    bool needs_permissions;
  } cases[] = {
      {w.path("missing"), w.path("missing") + ": cannot write the page images: No such file or directory", false},
      {w.path("a-file"), w.path("a-file") + ": cannot write the page images: Not a directory", false},
      {w.path("locked"), w.path("locked") + ": cannot write the page images: Permission denied", true},
  };
  for (const auto& c : cases) {
    const std::vector<std::string> argv = {zortest::tool_binary("zorprint"), w.path("in.prn"), "-o", w.path("out.pdf"),
                                           "--png", c.folder};
    // The check of a folder's permissions holds only for a user other than
    // root, who may write anywhere: as root the run drops to another user.
    const ProcessResult run = c.needs_permissions && zortest::running_as_root() ? zortest::run_unprivileged(argv)
                                                                                 : zortest::run_process(argv);
    EXPECT_EQ(run.exit_status, 1) << c.folder;
    EXPECT_TRUE(has(run.err, c.message)) << run.err;
    // The PDF is asked for in the same run, so its old bytes show that the image folder is checked
    // before the output is replaced.
    EXPECT_EQ(zortest::file_bytes(w.path("out.pdf")), "older PDF");
    EXPECT_TRUE(temporary_names(w.folder).empty());
  }
  EXPECT_TRUE(fs::is_empty(w.path("locked")));
}

// The library's own cases that no run reaches easily: the named temporary
// file where the system has no unnamed ones, and a replacement dropped.
TEST(FileReplacement, NamedAndUnnamedTemporaryFilesLeaveNothingBehind) {
  for (const bool unnamed : {true, false}) {
    SCOPED_TRACE(unnamed ? "unnamed" : "named");
    const zortest::TempDir temp;
    const std::string out = temp.file("out.txt");
    zortest::put_file(out, "old");
    {
      // Leaves its scope without commit(), so the destructor has to discard what was written.
      zor::FileReplacement dropped(out, {.unnamed_temporary = unnamed});
      dropped.write("never seen");
    }
    EXPECT_EQ(zortest::file_bytes(out), "old");
    EXPECT_EQ(zortest::folder_names(temp.path()), std::vector<std::string>{"out.txt"});

    zor::FileReplacement file(out, {.unnamed_temporary = unnamed});
    file.write("new");
    // Before the commit a named temporary stands beside out.txt, which makes two names, while an
    // unnamed one has no entry in the folder.
    EXPECT_EQ(zortest::folder_names(temp.path()).size(), unnamed ? 1u : 2u);
    file.finish();
    // finish() alone must not touch the output; only commit() puts the new bytes in place.
    EXPECT_EQ(zortest::file_bytes(out), "old");
    file.commit();
    EXPECT_EQ(zortest::file_bytes(out), "new");
    // `file` is still in scope here, so the commit itself has to leave no temporary name, without
    // help from the destructor.
    EXPECT_EQ(zortest::folder_names(temp.path()), std::vector<std::string>{"out.txt"});
  }
}

TEST(FileReplacement, TheTailOfASparseFileIsCopiedWithItsHoles) {
  const zortest::TempDir temp;
  const std::string from = temp.file("from"), to = temp.file("to");
  // 1 GiB with data at its start, in its middle and at its end.
  const int in = ::open(from.c_str(), O_RDWR | O_CREAT, 0644);
  ASSERT_GE(in, 0);
  // Extending the file by ftruncate writes no data, so all but the three short pieces below is a
  // hole.
  ASSERT_EQ(::ftruncate(in, off_t{1} << 30), 0);
  ASSERT_EQ(::pwrite(in, "start", 5, 0), 5);
  ASSERT_EQ(::pwrite(in, "middle", 6, off_t{1} << 29), 6);
  ASSERT_EQ(::pwrite(in, "end", 3, (off_t{1} << 30) - 3), 3);
  const int out = ::open(to.c_str(), O_RDWR | O_CREAT, 0644);
  ASSERT_GE(out, 0);
  zor::write_all(out, "head:", to);
  // Copies from offset 2 to the end, behind the 5 bytes already written. A byte at offset n of
  // `from` thus lands at n - 2 + 5, three further on.
  zor::copy_file_tail(in, from, 2, out, to);
  struct stat status {};
  ASSERT_EQ(::fstat(out, &status), 0);
  EXPECT_EQ(status.st_size, 5 + (off_t{1} << 30) - 2);
  // st_blocks counts units of 512 bytes. The file is 1 GiB long but must take up less than 1 MiB
  // on disk.
  EXPECT_LT(status.st_blocks * 512, 1 << 20) << "the holes were written";
  char bytes[8] = {};
  ASSERT_EQ(::pread(out, bytes, 8, 0), 8);
  // "start" without its first 2 bytes is "art", directly after "head:".
  EXPECT_EQ(std::string(bytes, 8), "head:art");
  ASSERT_EQ(::pread(out, bytes, 6, 5 + (off_t{1} << 29) - 2), 6);
  EXPECT_EQ(std::string(bytes, 6), "middle");
  ASSERT_EQ(::pread(out, bytes, 3, status.st_size - 3), 3);
  EXPECT_EQ(std::string(bytes, 3), "end");
  ::close(in);
  ::close(out);
}

}  // namespace
