// Bad days for the workspace: the server killed in the middle of a burst of
// saves, a full disk, a file from a newer program or another program, two
// servers on one file, and a stop while a request is still arriving.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sqlite3.h>
#include <sys/mount.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>

#include "api_calls.h"
#include "save_bursts.h"
#include "workspace/workspace.h"

namespace zortest {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using zor::workspace::Workspace;

// Runs SQL on a connection of its own, outside the workspace classes, so a test can put the file
// into a state they would not make. A fatal assertion in a helper ends the helper alone; the
// calling test is marked failed but runs on.
void run_sql(const std::string& file, const std::string& sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  char* error = nullptr;
  const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
  // Copied before sqlite3_free releases the text; the pointer stays null when nothing went wrong.
  // The connection is closed before rc is asserted, so a failing statement does not leave the file
  // open.
  const std::string message = error ? error : "";
  sqlite3_free(error);
  sqlite3_close(db);
  ASSERT_EQ(rc, SQLITE_OK) << message;
}

TEST(Faults, AServerKilledInABurstOfSavesLeavesEveryCommittedRevision) {
  TempDir dir;
  const std::string file = dir.file("ws.sqlite");
  WebServerProcess server({"--workspace", file});
  ASSERT_TRUE(server.started()) << server.error_output();

  int total = 0;
  const std::vector<Acknowledged> acknowledged = saves_until_killed(server, &total);
  // The kill has to land well inside a burst: with only a handful of saves the checks below would
  // pass without showing much.
  ASSERT_GE(total, 200);

  Workspace workspace(file);
  EXPECT_EQ(workspace.integrity_check(), "ok");
  for (const Acknowledged& a : acknowledged) {
    // Costs are keyed by revision, so the last key is the newest answered save. A family without
    // any answered save still has revision 1 from its creation. With answers up to revision 57,
    // the file may hold 57 or 58.
    const std::int64_t last = a.costs.empty() ? 1 : a.costs.rbegin()->first;
    const std::int64_t now = workspace.family(a.family).revision;
    // Every answered save is there; at most the one in flight when the
    // server died was committed without its answer.
    EXPECT_GE(now, last);
    EXPECT_LE(now, last + 1);
    // Revisions count up from 1 without gaps, so the length of the list equals the newest number.
    EXPECT_EQ(static_cast<std::int64_t>(workspace.list_revisions(a.family).size()), now);
    for (const auto& [revision, cost] : a.costs) {
      const Json saved = Json::parse(workspace.revision(a.family, revision).document);
      ASSERT_EQ(saved, plan_costing(cost)) << "revision " << revision;
    }
  }
  // And a new server serves it.
  WebServerProcess again({"--workspace", file});
  ASSERT_TRUE(again.started()) << again.error_output();
  // One more than the families of the burst, as the server's list also counts a family that has no
  // entry in acknowledged.
  EXPECT_EQ(call(*again.client(), "GET", "/api/families").body["families"].size(), acknowledged.size() + 1);
}

// A small file system of its own for the workspace, filled to the last byte.
class FullDiskTest : public ::testing::Test {
 protected:
  // Mounting needs privileges, so a refusal skips the test instead of failing it. TearDown still
  // runs after a skip, which is why it asks mounted first.
  void SetUp() override {
    disk = dir.file("disk");
    fs::create_directories(disk);
    if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=4m") != 0) {
      GTEST_SKIP() << "no small file system could be mounted here (" << std::strerror(errno)
                   << "); the full-disk case needs root";
    }
    mounted = true;
  }
  void TearDown() override {
    // MNT_DETACH takes the mount out of the tree even if something still holds a file on it. This
    // comes before the fixture's members, dir among them, are destroyed.
    if (mounted) ::umount2(disk.c_str(), MNT_DETACH);
  }

  // Fills the disk: a file grown until the file system refuses.
  void fill() {
    std::ofstream filler(disk + "/filler", std::ios::binary);
    const std::string block(4096, 'f');
    // Each block is flushed because a buffered write would hide the refusal; a failed flush makes
    // the next write return false. The bound of 10000 blocks is about 40 MB, ten times the disk,
    // so the loop ends by refusal.
    for (int i = 0; i < 10000 && filler.write(block.data(), block.size()); ++i) {
      filler.flush();
    }
    // Less than a whole block may still be free, so a second file takes single bytes until it is
    // refused too. If it cannot even be opened, the first put fails and the loop ends at once.
    std::ofstream small(disk + "/filler2", std::ios::binary);
    for (int i = 0; i < 4096 && small.put('f'); ++i) small.flush();
  }

  TempDir dir;
  std::string disk;
  // Set only once mount has succeeded, so TearDown never unmounts a plain folder.
  bool mounted = false;
};

TEST_F(FullDiskTest, AFullDiskIsAnErrorAnswerAndNoHalfRevision) {
  const std::string file = disk + "/ws.sqlite";
  WebServerProcess server({"--workspace", file});
  ASSERT_TRUE(server.started()) << server.error_output();
  auto client = server.client();
  const std::int64_t id = create_family(*client, "Full");
  const std::string path = "/api/families/" + std::to_string(id);
  // Filled only now, so that opening the workspace and creating the family have their room and a
  // save is what meets the full disk.
  fill();

  std::int64_t base = 1;
  Answer refused;
  // A few saves may still fit into space the files already hold, so saving goes on until the first
  // answer other than 200. Each answer's revision becomes the next base (1, then 2, then 3), which
  // keeps a refusal from being one for a stale base.
  for (int i = 0; i < 2000; ++i) {
    const Answer a = call(*client, "PUT", path + "/plan", Json{{"base_revision", base}, {"plan", plan_costing(i + 2)}});
    if (a.status != 200) {
      refused = a;
      break;
    }
    base = a.body["revision"];
  }
  ASSERT_EQ(refused.status, 507) << refused.shown();
  EXPECT_NE(error_of(refused).find("the disk is full; nothing was saved"), std::string::npos) << error_of(refused);

  // What was saved is there, and nothing of the refused save.
  const Answer plan = call(*client, "GET", path + "/plan");
  ASSERT_EQ(plan.status, 200) << plan.shown();
  // The refused save must not have moved the revision on: base is still the number from the last
  // 200.
  EXPECT_EQ(plan.body["revision"], base);
  EXPECT_EQ(call(*client, "GET", path + "/revisions").body["revisions"].size(), static_cast<std::size_t>(base));

  // With room again, the next save goes through.
  fs::remove(disk + "/filler");
  fs::remove(disk + "/filler2");
  // The same base is sent again, to the same server without a restart. Its acceptance shows that
  // the refused save used up no revision number, and the file ends at base + 1.
  const Answer saved = call(*client, "PUT", path + "/plan", Json{{"base_revision", base}, {"plan", plan_costing(7)}});
  EXPECT_EQ(saved.status, 200) << saved.shown();
  EXPECT_EQ(server.stop(), 0);
  Workspace workspace(file);
  EXPECT_EQ(workspace.integrity_check(), "ok");
  EXPECT_EQ(workspace.family(id).revision, base + 1);
}

// A workspace file of the first schema (before handouts were kept) is
// brought up to date when opened, its families as they were.
TEST(Faults, AWorkspaceOfTheFirstSchemaIsMigrated) {
  TempDir dir;
  const std::string file = dir.file("first.sqlite");
  std::int64_t id = 0;
  {
    // The inner scope closes this workspace before run_sql changes the file beneath it.
    Workspace made(file);
    id = made.create_family("Lind", "", "{}", "created").id;
  }
  // Without the handouts table and with user_version set to 1, the file looks like one of the
  // first schema.
  run_sql(file, "DROP TABLE handouts; PRAGMA user_version = 1");
  Workspace opened(file);
  EXPECT_EQ(opened.schema_version(), zor::workspace::Store::kSchemaVersion);
  EXPECT_EQ(opened.family(id).name, "Lind");
  // Recording a handout needs the dropped table, so this shows that the migration made it again
  // and did not merely raise the version number.
  opened.record_handout(id, 1);
  EXPECT_EQ(opened.handouts().size(), 1u);
  EXPECT_EQ(opened.integrity_check(), "ok");
}

TEST(Faults, AWorkspaceOfANewerVersionOrAnotherProgramIsRefusedAndLeftAsItIs) {
  TempDir dir;
  const std::string newer = dir.file("newer.sqlite");
  { Workspace made(newer); }
  run_sql(newer, "PRAGMA user_version = " + std::to_string(zor::workspace::Store::kSchemaVersion + 1));
  const std::string other = dir.file("other.sqlite");
  // A sound SQLite database, but with a table that is no part of a workspace; the text file below
  // is not a database at all.
  run_sql(other, "CREATE TABLE invoices (id INTEGER PRIMARY KEY, total REAL)");
  const std::string text = dir.file("notes.txt");
  put_file(text, std::string(8192, 'n'));

  const struct {
    std::string file;
    std::string message;
  } cases[] = {
      {newer, "the workspace was written by a newer zorweb (schema version " +
                  std::to_string(zor::workspace::Store::kSchemaVersion + 1) + "; this one knows up to " +
                  std::to_string(zor::workspace::Store::kSchemaVersion) + "); it is left as it is"},
      {other, "this SQLite file belongs to another program, not a workspace"},
      {text, "this file is not a workspace (not a SQLite database)"},
  };
  for (const auto& c : cases) {
    // Taken before the server and both commands have tried the file, and compared after the last
    // of them, so a change by any of the three shows.
    const std::string before = file_bytes(c.file);
    {
      WebServerProcess server({"--workspace", c.file});
      EXPECT_FALSE(server.started()) << c.file;
      EXPECT_EQ(server.exit_status(), 1) << c.file;
      EXPECT_NE(server.error_output().find(c.message), std::string::npos) << server.error_output();
    }
    // Neither command has anything useful to work on, yet the error must be the one about the
    // workspace file.
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"import", dir.path()}, {"export", "1", dir.file("out")}}) {
      std::vector<std::string> arguments = command;
      arguments.insert(arguments.end(), {"--workspace", c.file});
      const ProcessResult r = run_tool("zorweb", arguments);
      EXPECT_EQ(r.exit_status, 1) << c.file << " " << r.out;
      EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    EXPECT_EQ(file_bytes(c.file), before) << c.file;
  }
}

TEST(Faults, TwoServersOnOneFileSerialiseTheirSavesAndRefuseAStaleOne) {
  TempDir dir;
  const std::string file = dir.file("ws.sqlite");
  WebServerProcess a({"--workspace", file});
  ASSERT_TRUE(a.started()) << a.error_output();
  WebServerProcess b({"--workspace", file});
  ASSERT_TRUE(b.started()) << b.error_output();
  const std::int64_t id = create_family(*a.client(), "Shared");
  const std::string path = "/api/families/" + std::to_string(id) + "/plan";

  // A stale save refused, then saves in turn on both servers.
  const std::map<std::int64_t, int> saved = two_servers_saving(a, b, path);
  Workspace workspace(file);
  EXPECT_EQ(workspace.integrity_check(), "ok");
  // Creation gives revision 1 and one further save is not listed in saved; each listed save adds
  // one. Ten listed saves would end at revision 12.
  EXPECT_EQ(workspace.family(id).revision, 2 + static_cast<std::int64_t>(saved.size()));
  for (const auto& [revision, cost] : saved) {
    EXPECT_EQ(Json::parse(workspace.revision(id, revision).document), plan_costing(cost));
  }
}

// Another program holding the workspace's write lock beyond the wait: the
// save is refused clearly (503, try again), reading goes on, and nothing
// half is left.
TEST(Faults, ASaveWaitingTooLongForAnotherProgramsChangeIsRefusedClearly) {
  TempDir dir;
  const std::string file = dir.file("ws.sqlite");
  WebServerProcess server({"--workspace", file});
  ASSERT_TRUE(server.started()) << server.error_output();
  auto client = server.client();
  const std::int64_t id = create_family(*client, "Waiting");
  const std::string path = "/api/families/" + std::to_string(id) + "/plan";

  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &other), SQLITE_OK);
  // BEGIN IMMEDIATE takes the write lock at once, without changing anything, and keeps it until
  // the ROLLBACK below.
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  const auto before = std::chrono::steady_clock::now();
  const Answer busy = call(*client, "PUT", path, Json{{"base_revision", 1}, {"plan", plan_costing(5)}});
  const auto waited = std::chrono::steady_clock::now() - before;
  EXPECT_EQ(busy.status, 503) << busy.shown();
  EXPECT_EQ(busy.header("Retry-After"), "1");
  EXPECT_NE(error_of(busy).find("the workspace is busy with another program's change; try again"), std::string::npos);
  // The server must have waited out its busy timeout before giving up; 100 ms are allowed for
  // imprecise timing.
  EXPECT_GE(waited, std::chrono::milliseconds(zor::workspace::Workspace::kBusyTimeoutMs - 100));
  EXPECT_EQ(call(*client, "GET", path).body["revision"], 1);  // reading is not held up
  ASSERT_EQ(sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(other);

  // Base 1 is still current because the refused save left no revision, so the same request now
  // makes revision 2.
  const Answer saved = call(*client, "PUT", path, Json{{"base_revision", 1}, {"plan", plan_costing(5)}});
  EXPECT_EQ(saved.status, 200) << saved.shown();
  EXPECT_EQ(saved.body["revision"], 2);
}

TEST(Faults, AStopLetsTheRequestInFlightFinishAndClosesTheWorkspace) {
  TempDir dir;
  const std::string file = dir.file("ws.sqlite");
  WebServerProcess server({"--workspace", file});
  ASSERT_TRUE(server.started()) << server.error_output();
  const std::int64_t id = create_family(*server.client(), "Stopping");

  // A save whose body is still on its way when the server is told to stop.
  const std::string body = Json{{"base_revision", 1}, {"plan", plan_costing(4321)}}.dump();
  // Written by hand for a raw socket so the body can go out in two parts. Content-Length gives the
  // whole body, which keeps the server waiting after the first half; Connection: close lets the
  // reading loop below end when the answer is complete.
  const std::string head = "PUT /api/families/" + std::to_string(id) + "/plan HTTP/1.1\r\nHost: " + server.host() +
                           "\r\nOrigin: " + server.origin() + "\r\nX-Zorweb-Token: " + server.token() +
                           "\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: " +
                           std::to_string(body.size()) + "\r\n\r\n";
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(server.port()));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Bounds each recv to 10 s: if no answer comes, recv returns -1, the loop ends and the status
  // check fails instead of the test hanging.
  timeval timeout{10, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  const std::string first = head + body.substr(0, body.size() / 2);
  ASSERT_EQ(::send(fd, first.data(), first.size(), 0), static_cast<ssize_t>(first.size()));
  // Gives the server time to accept the connection and begin reading before the signal arrives.
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(server.stop(SIGTERM, 300ms), -2);  // still answering
  // Cut at the same place as the first part, so an odd length loses nothing: 101 bytes go as 50
  // and 51.
  const std::string rest = body.substr(body.size() / 2);
  ASSERT_EQ(::send(fd, rest.data(), rest.size(), 0), static_cast<ssize_t>(rest.size()));
  std::string answer;
  char buffer[4096];
  ssize_t n;
  while ((n = ::recv(fd, buffer, sizeof buffer, 0)) > 0) answer.append(buffer, static_cast<std::size_t>(n));
  ::close(fd);
  EXPECT_TRUE(answer.starts_with("HTTP/1.1 200")) << answer;

  EXPECT_EQ(server.exit_status(), 0);
  EXPECT_NE(server.output().find("zorweb: stopped\n"), std::string::npos) << server.output();
  // Closed: the last connection folded the write-ahead log into the file.
  EXPECT_FALSE(fs::exists(file + "-wal"));
  // Opened only after the check for the -wal file, since this connection may make one of its own.
  Workspace workspace(file);
  EXPECT_EQ(workspace.family(id).revision, 2);
  EXPECT_EQ(Json::parse(workspace.current_plan(id).document), plan_costing(4321));
}

}  // namespace
}  // namespace zortest
