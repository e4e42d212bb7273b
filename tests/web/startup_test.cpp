// How zorweb starts and what it takes from its command line: a workspace on
// a read-only disk is served for reading, two servers starting at once on a
// new workspace both come up, a token file others can read is warned of,
// and an import's name and notes are checked as the server checks them.

#include <sys/mount.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <thread>

#include "api_calls.h"

namespace zortest {
namespace {

namespace fs = std::filesystem;

TEST(Startup, AWorkspaceOnAReadOnlyDiskIsServedForReadingAndRefusesChanges) {
  TempDir dir;
  const std::string disk = dir.file("disk");
  fs::create_directories(disk);
  if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=8m") != 0) {
    GTEST_SKIP() << "no file system could be mounted here (" << std::strerror(errno) << "); the case needs root";
  }
  const std::string file = disk + "/ws.sqlite";
  {
    WebServerProcess first({"--workspace", file});
    ASSERT_TRUE(first.started()) << first.error_output();
    EXPECT_EQ(first.stop(), 0);
  }
  ASSERT_EQ(::mount("tmpfs", disk.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, "size=8m"), 0) << std::strerror(errno);

  WebServerProcess server({"--workspace", file});
  ASSERT_TRUE(server.started()) << server.error_output();
  auto client = server.client();
  const Answer list = call(*client, "GET", "/api/families");
  EXPECT_EQ(list.status, 200) << list.shown();
  ASSERT_EQ(list.body["families"].size(), 1u) << list.shown();
  EXPECT_EQ(call(*client, "GET", "/api/families/1/plan").status, 200);
  const Answer change = call(*client, "POST", "/api/families", Json{{"name", "New"}});
  EXPECT_EQ(change.status, 507) << change.shown();
  EXPECT_NE(error_of(change).find("open for reading only"), std::string::npos) << error_of(change);
  EXPECT_EQ(server.stop(), 0);
  ::umount2(disk.c_str(), MNT_DETACH);
}

// The start's wait for another process's schema, as documented: twenty
// pairs of servers started at the same instant on new files all come up.
TEST(Startup, TwoServersStartedAtOnceOnANewWorkspaceBothComeUp) {
  TempDir dir;
  for (int round = 0; round < 20; ++round) {
    const std::string file = dir.file("ws" + std::to_string(round) + ".sqlite");
    std::unique_ptr<WebServerProcess> a, b;
    std::thread other([&] { b = std::make_unique<WebServerProcess>(std::vector<std::string>{"--workspace", file}); });
    a = std::make_unique<WebServerProcess>(std::vector<std::string>{"--workspace", file});
    other.join();
    ASSERT_TRUE(a->started()) << "round " << round << ": " << a->error_output();
    ASSERT_TRUE(b->started()) << "round " << round << ": " << b->error_output();
    // One sample family: the one that made the schema added it.
    EXPECT_EQ(call(*a->client(), "GET", "/api/families").body["families"].size(), 1u);
  }
}

TEST(Startup, ATokenFileOthersCanReadIsWarnedOf) {
  TempDir dir;
  const std::string token = dir.file("token");
  put_file(token, "k3y-for-the-office-machine_01\n");
  for (const mode_t mode : {0600, 0644, 0640}) {
    ASSERT_EQ(::chmod(token.c_str(), mode), 0);
    WebServerProcess server({"--workspace", dir.file("ws.sqlite"), "--token-file", token});
    ASSERT_TRUE(server.started()) << server.error_output();
    const bool warned = server.error_output().find("can be read by other users") != std::string::npos;
    EXPECT_EQ(warned, mode != 0600) << std::oct << mode << ": " << server.error_output();
    EXPECT_EQ(server.stop(), 0);
  }
}

// zorweb import checks the family's name and notes as the server does: a
// folder named in Latin-1 needs --name, and --name and --notes are text of
// the record files' code page.
TEST(Startup, AnImportsNameAndNotesAreCheckedOnTheCommandLine) {
  TempDir dir;
  const std::string workspace = dir.file("ws.sqlite");
  const std::string latin1 = dir.file("Caf\xe9");
  fs::create_directories(latin1);
  put_file(latin1 + "/plan.toml", zor::write_plan_document(zor::sample_document(zor::CalendarDate{2026, 3, 5})));
  const std::string zorweb = tool_binary("zorweb");
  const struct {
    std::vector<std::string> arguments;
    std::string message;  // empty: imported
  } cases[] = {
      {{"import", latin1 + "/plan.toml", "--workspace", workspace}, ""},  // the file's stem: "plan"
      {{"import", latin1 + "/plan.toml", "--workspace", workspace, "--name", "Caf\xe9"}, "--name: the name is not UTF-8"},
      {{"import", latin1 + "/plan.toml", "--workspace", workspace, "--name", "Tab\there"}, "--name: the name holds the control character U+0009"},
      {{"import", latin1 + "/plan.toml", "--workspace", workspace, "--name", "\u20ac fund"}, "code page 437"},
      {{"import", latin1 + "/plan.toml", "--workspace", workspace, "--name", "Ok", "--notes", "\xff"},
       "--notes: the notes are not UTF-8"},
      // The family's record files into a folder named in Latin-1: its own
      // name cannot be the family's, --name gives one.
      {{"export", "1", latin1 + "-records", "--workspace", workspace}, ""},
      {{"import", latin1 + "-records", "--workspace", workspace}, "give another with --name"},
      {{"import", latin1 + "-records", "--workspace", workspace, "--name", "Caf\u00e9"}, ""},
  };
  for (const auto& c : cases) {
    std::vector<std::string> argv = {zorweb};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    const ProcessResult run = run_process(argv);
    if (c.message.empty()) {
      EXPECT_EQ(run.exit_status, 0) << run.err;
    } else {
      EXPECT_EQ(run.exit_status, 1) << run.out;
      EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
  }
  WebServerProcess server({"--workspace", workspace});
  ASSERT_TRUE(server.started()) << server.error_output();
  const Answer list = call(*server.client(), "GET", "/api/families");
  ASSERT_EQ(list.status, 200) << list.shown();
  std::vector<std::string> names;
  for (const auto& f : list.body["families"]) names.push_back(f["name"]);
  EXPECT_EQ(names, (std::vector<std::string>{"Caf\u00e9", "plan"}));
}

}  // namespace
}  // namespace zortest
