// zorweb workspace copy: a SQLite workspace into a PostgreSQL database and
// back, every family and revision kept, a non-empty target refused, a copy
// broken off half way leaving the target as it was, and the owner a firm's
// database gives the families copied.

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/postgres_server.h"
#include "support/process.h"
#include "support/tool_runs.h"
#include "workspace/firm_directory.h"
#include "workspace/postgres_store.h"
#include "workspace/workspace.h"
#include "workspace/workspace_copy.h"

namespace {

using zor::workspace::FamilyCopy;
using zor::workspace::FamilySink;
using zor::workspace::RecordFiles;
using zor::workspace::Store;
using zor::workspace::WorkspaceError;

// Every family of a workspace whole, by number.
std::vector<FamilyCopy> everything_in(const Store& store) {
  std::vector<FamilyCopy> all;
  store.each_family([&](const FamilyCopy& f) { all.push_back(f); });
  return all;
}

void expect_same(const std::vector<FamilyCopy>& a, const std::vector<FamilyCopy>& b, bool same_numbers = true) {
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto& x = a[i];
    const auto& y = b[i];
    if (same_numbers) {
      EXPECT_EQ(x.family.id, y.family.id);
    }
    EXPECT_EQ(x.family.name, y.family.name);
    EXPECT_EQ(x.family.notes, y.family.notes);
    EXPECT_EQ(x.family.created_at, y.family.created_at);
    EXPECT_EQ(x.family.updated_at, y.family.updated_at);
    EXPECT_EQ(x.family.revision, y.family.revision);
    ASSERT_EQ(x.revisions.size(), y.revisions.size()) << x.family.name;
    for (std::size_t r = 0; r < x.revisions.size(); ++r) {
      EXPECT_EQ(x.revisions[r].number, y.revisions[r].number);
      EXPECT_EQ(x.revisions[r].saved_at, y.revisions[r].saved_at);
      EXPECT_EQ(x.revisions[r].note, y.revisions[r].note);
      EXPECT_EQ(x.revisions[r].document, y.revisions[r].document);
    }
    ASSERT_EQ(x.record_files.has_value(), y.record_files.has_value()) << x.family.name;
    if (x.record_files) {
      EXPECT_EQ(x.record_files->master, y.record_files->master);
      EXPECT_EQ(x.record_files->children, y.record_files->children);
      EXPECT_EQ(x.record_files->funding, y.record_files->funding);
    }
  }
}

// A planner's workspace: an imported family with record files and three
// revisions, a renamed one, a deleted one (a gap in the numbers), and one
// with notes in several scripts.
struct PlannerWorkspace {
  std::int64_t families = 0, revisions = 0, with_files = 0, last_number = 0;

  void fill(Store& store) {
    const auto a = store.create_family("Okafor", "", "{\"a\":1}", "imported",
                                       RecordFiles{std::string("M\0\xfe", 3), "children", std::string(300, '\x01')});
    store.save_plan(a.id, 1, "{\"a\":2}", "saved");
    store.save_plan(a.id, 2, "{\"a\":1}", "restored from revision 1");
    const auto gone = store.create_family("Gone", "", "{}", "created");
    const auto b = store.create_family("Lind", "old", "{\"b\":1}", "created");
    store.update_family(b.id, std::string("Lind-Okafor"), std::string("Ærö, Ñandú: notes ½"));
    store.delete_family(gone.id);
    const auto c = store.create_family("Émile", "", "{\"c\":\"é\"}", "created");
    families = 3;
    revisions = 3 + 1 + 1;
    with_files = 1;
    last_number = c.id;
  }
};

class CopyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ZORTEST_NEED_POSTGRES();
    server_ = zortest::PostgresServer::shared();
  }
  zortest::PostgresServer* server_ = nullptr;
  zortest::TempDir dir_;
};

TEST_F(CopyTest, ThereAndBackEveryFamilyAndRevisionIsKeptByteForByte) {
  const std::string file = dir_.file("planner.sqlite");
  const std::string database = server_->fresh_database();
  PlannerWorkspace planner;
  {
    zor::workspace::Workspace source(file);
    planner.fill(source);
  }

  const auto copied = zortest::run_process({zortest::tool_binary("zorweb"), "workspace", "copy", file, database});
  ASSERT_EQ(copied.exit_status, 0) << copied.err;
  const std::string counts = "copied " + std::to_string(planner.families) + " families (" +
                             std::to_string(planner.with_files) + " with record files), " +
                             std::to_string(planner.revisions) + " revisions";
  EXPECT_NE(copied.out.find(counts), std::string::npos) << copied.out;
  const std::string checked = "read back: " + std::to_string(planner.families) + " families and " +
                              std::to_string(planner.revisions) + " revisions the same";
  EXPECT_NE(copied.out.find(checked), std::string::npos) << copied.out;

  zor::workspace::Workspace source(file);
  zor::workspace::PostgresStore firm(database);
  expect_same(everything_in(source), everything_in(firm));

  // And back into a new file, through the same copy.
  zor::workspace::Workspace back(dir_.file("back.sqlite"));
  const auto back_counts = zor::workspace::copy_workspace(firm, back, false);
  EXPECT_EQ(back_counts.families, planner.families);
  EXPECT_EQ(back_counts.revisions_checked, planner.revisions);
  expect_same(everything_in(source), everything_in(back));

  // The database numbers new families after the copied ones.
  EXPECT_EQ(firm.create_family("New", "", "{}", "created").id, planner.last_number + 1);
}

// A mistyped file to copy from is not made into an empty workspace.
TEST_F(CopyTest, AWorkspaceFileToCopyFromMustBeThere) {
  const std::string missing = dir_.file("mistyped.sqlite");
  const std::string database = server_->fresh_database();
  const auto run = zortest::run_process({zortest::tool_binary("zorweb"), "workspace", "copy", missing, database});
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_NE(run.err.find("no such workspace file"), std::string::npos) << run.err;
  EXPECT_FALSE(std::filesystem::exists(missing));
}

// Into a target that holds a family: refused without --merge and the target
// left as it was; with it, added under the target's next numbers.
TEST_F(CopyTest, ANonEmptyTargetIsRefusedUnlessMerging) {
  const std::string file = dir_.file("planner.sqlite");
  const std::string database = server_->fresh_database();
  PlannerWorkspace planner;
  {
    zor::workspace::Workspace source(file);
    planner.fill(source);
  }
  zor::workspace::PostgresStore firm(database);
  const auto theirs = firm.create_family("Another planner's family", "", "{}", "created");
  const auto before = everything_in(firm);

  const auto refused = zortest::run_process({zortest::tool_binary("zorweb"), "workspace", "copy", file, database});
  EXPECT_EQ(refused.exit_status, 1);
  EXPECT_NE(refused.err.find("already holds families"), std::string::npos) << refused.err;
  expect_same(everything_in(firm), before);

  // The other way too: the file is not empty either.
  zor::workspace::Workspace source(file);
  EXPECT_THROW(zor::workspace::copy_workspace(firm, source, false), WorkspaceError);
  EXPECT_EQ(everything_in(source).size(), static_cast<std::size_t>(planner.families));

  const auto merged =
      zortest::run_process({zortest::tool_binary("zorweb"), "workspace", "copy", file, database, "--merge"});
  ASSERT_EQ(merged.exit_status, 0) << merged.err;
  const auto after = everything_in(firm);
  ASSERT_EQ(after.size(), 1 + static_cast<std::size_t>(planner.families));
  EXPECT_EQ(after.front().family.id, theirs.id);
  const std::vector<FamilyCopy> added(after.begin() + 1, after.end());
  expect_same(added, everything_in(source), /*same_numbers=*/false);
  for (const auto& f : added) EXPECT_GT(f.family.id, theirs.id);

  // And merged back into the file, after its own families.
  const auto file_before = everything_in(source);
  const auto counts = zor::workspace::copy_workspace(firm, source, true);
  EXPECT_EQ(counts.families_checked, static_cast<std::int64_t>(after.size()));
  const auto file_after = everything_in(source);
  ASSERT_EQ(file_after.size(), file_before.size() + after.size());
  expect_same(std::vector<FamilyCopy>(file_after.begin(), file_after.begin() + file_before.size()), file_before);
  expect_same(std::vector<FamilyCopy>(file_after.begin() + file_before.size(), file_after.end()), after,
              /*same_numbers=*/false);
}

zortest::ProcessResult zorweb_copy(std::vector<std::string> words) {
  words.insert(words.begin(), {"workspace", "copy"});
  zortest::ProcessOptions options;
  options.stdin_null = true;
  return zortest::run_tool("zorweb", words, options);
}

// Into a firm's database the families copied are owned by the account
// named, with the copy; what the copy does not carry is said.
TEST_F(CopyTest, IntoAFirmsDatabaseTheOwnerNamedOwnsEveryFamilyCopied) {
  const std::string file = dir_.file("planner.sqlite");
  PlannerWorkspace planner;
  {
    zor::workspace::Workspace source(file);
    planner.fill(source);
  }
  const std::string firm = server_->fresh_database();
  zortest::ProcessOptions password;
  password.stdin_bytes = "correct horse battery\n";
  for (const char* name : {"pia", "ada"}) {
    const auto made = zortest::run_tool(
        "zorweb", {"account", "add", name, "--role", "planner", "--workspace", firm}, password);
    ASSERT_EQ(made.exit_status, 0) << made.err;
  }
  const auto count = [&](const std::string& sql) { return server_->sql(firm, sql); };

  struct Refused {
    std::vector<std::string> words;
    std::string says;
  };
  const std::vector<Refused> refusals = {
      {{file, firm, "--owner", "nobody"}, "no enabled account nobody"},
      {{file, dir_.file("other.sqlite"), "--owner", "pia"}, "holds none"},
  };
  for (const Refused& r : refusals) {
    const auto refused = zorweb_copy(r.words);
    EXPECT_EQ(refused.exit_status, 1) << r.words[1];
    EXPECT_NE(refused.err.find(r.says), std::string::npos) << refused.err;
  }
  EXPECT_EQ(count("SELECT count(*) FROM families"), "0\n");

  const auto copied = zorweb_copy({file, firm, "--owner", "pia"});
  ASSERT_EQ(copied.exit_status, 0) << copied.err;
  EXPECT_EQ(copied.out.find("no owner"), std::string::npos) << copied.out;
  const std::string families = std::to_string(planner.families) + "\n";
  EXPECT_EQ(count("SELECT count(*) FROM family_access a JOIN accounts p ON p.id = a.account_id"
                  " WHERE a.owner AND p.name = 'pia'"),
            families);
  EXPECT_EQ(count("SELECT count(*) FROM audit WHERE action = 'copied' AND account = 'pia'"), families);
  EXPECT_EQ(count("SELECT detail FROM audit WHERE family_id = 1"), "3 revisions\n");

  // Out of the firm's database: what stays behind is said.
  const auto back = zorweb_copy({firm, dir_.file("back.sqlite")});
  ASSERT_EQ(back.exit_status, 0) << back.err;
  EXPECT_NE(back.out.find("not copied: the firm's accounts, owners, sharing, client links and audit trail"),
            std::string::npos)
      << back.out;
  // Merged in without an owner: said too.
  const auto ownerless = zorweb_copy({file, firm, "--merge"});
  ASSERT_EQ(ownerless.exit_status, 0) << ownerless.err;
  EXPECT_NE(ownerless.out.find("the families copied have no owner"), std::string::npos) << ownerless.out;
}

// Between two firm databases a family's owner, sharing and trail go with
// it, matched by account name; a planner the target does not have is left
// out, and said.
TEST_F(CopyTest, BetweenTwoFirmsDatabasesTheOwnersSharingAndTrailGoWithTheFamilies) {
  const std::string from = server_->fresh_database();
  const std::string to = server_->fresh_database();
  std::int64_t family = 0;
  {
    zor::workspace::PostgresStore store(from);
    zor::workspace::FirmDirectory firm(store);
    const auto pia = firm.add_account("pia", zor::workspace::Role::planner, "correct horse battery");
    firm.add_account("paul", zor::workspace::Role::planner, "correct horse battery");
    zor::workspace::AuthorScope by_pia({pia.id, pia.name});
    family = store.create_family("Okafor", "", "{\"a\":1}", "created").id;
    store.save_plan(family, 1, "{\"a\":2}", "saved");
    firm.share(family, "paul");
  }
  {
    zor::workspace::PostgresStore store(to);
    zor::workspace::FirmDirectory(store).add_account("pia", zor::workspace::Role::planner, "correct horse battery");
  }
  const std::string trail_of = "SELECT at || ' ' || account || ' ' || action || ' ' || detail FROM audit"
                               " WHERE family_id = " + std::to_string(family) + " ORDER BY id";
  const std::string trail = server_->sql(from, trail_of);

  const auto copied = zorweb_copy({from, to});
  ASSERT_EQ(copied.exit_status, 0) << copied.err;
  EXPECT_NE(copied.out.find("carried: 1 owners, 0 shares, 2 entries of the audit trail, read back the same; left "
                            "out: 0 owners and 1 shares"),
            std::string::npos)
      << copied.out;
  EXPECT_NE(copied.out.find("not copied: the firm's accounts and client links"), std::string::npos) << copied.out;
  EXPECT_EQ(server_->sql(to, trail_of), trail);
  EXPECT_NE(trail.find(" pia created \n"), std::string::npos) << trail;
  EXPECT_NE(trail.find(" pia saved revision 2\n"), std::string::npos) << trail;
  EXPECT_EQ(server_->sql(to, "SELECT a.name || ' ' || f.owner FROM family_access f JOIN accounts a ON a.id ="
                             " f.account_id WHERE f.family_id = " + std::to_string(family)),
            "pia true\n");
}

// A copy that fails after some families (here the source breaks off) leaves
// the target as it was, in each store and in both modes.
TEST_F(CopyTest, ACopyBrokenOffHalfWayLeavesTheTargetAsItWas) {
  struct Target {
    const char* what;
    std::unique_ptr<Store> store;
    bool keep_numbers;
  };
  std::vector<Target> targets;
  targets.push_back({"empty file", std::make_unique<zor::workspace::Workspace>(dir_.file("a.sqlite")), true});
  targets.push_back({"empty database", std::make_unique<zor::workspace::PostgresStore>(server_->fresh_database()), true});
  targets.push_back({"file with a family", std::make_unique<zor::workspace::Workspace>(dir_.file("b.sqlite")), false});
  targets.push_back(
      {"database with a family", std::make_unique<zor::workspace::PostgresStore>(server_->fresh_database()), false});
  for (auto& t : targets) {
    if (!t.keep_numbers) t.store->create_family("Theirs", "", "{}", "created");
  }

  zor::workspace::Workspace source(dir_.file("source.sqlite"));
  PlannerWorkspace planner;
  planner.fill(source);
  for (auto& t : targets) {
    const auto before = everything_in(*t.store);
    int given = 0;
    const auto breaks_off = [&](const FamilySink& put) {
      source.each_family([&](const FamilyCopy& f) {
        if (given == 2) throw std::runtime_error("the source broke off");
        put(f);
        ++given;
      });
    };
    EXPECT_THROW(t.store->put_families(breaks_off, t.keep_numbers), std::runtime_error) << t.what;
    EXPECT_EQ(given, 2) << t.what;
    expect_same(everything_in(*t.store), before);
  }
}

// A file's text the database cannot keep (a NUL, bytes that are not UTF-8)
// stops the copy before anything is written, never cut short or half.
// Writes a family's notes into the file directly, past the workspace's checks.
void stored_notes(const std::string& file, const std::string& family, const std::string& notes) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  sqlite3_stmt* statement = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "UPDATE families SET notes = ? WHERE name = ?", -1, &statement, nullptr), SQLITE_OK);
  sqlite3_bind_text(statement, 1, notes.data(), static_cast<int>(notes.size()), SQLITE_TRANSIENT);
  sqlite3_bind_text(statement, 2, family.data(), static_cast<int>(family.size()), SQLITE_TRANSIENT);
  EXPECT_EQ(sqlite3_step(statement), SQLITE_DONE);
  sqlite3_finalize(statement);
  sqlite3_close(db);
}

TEST_F(CopyTest, ATextTheDatabaseCannotKeepStopsTheCopy) {
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"a NUL", std::string("Lind\0Okafor", 11)},
      {"not UTF-8", "Lind \xff"},
  };
  for (const auto& [what, notes] : cases) {
    zortest::TempDir dir;
    const std::string file = dir.file("planner.sqlite");
    {
      zor::workspace::Workspace source(file);
      source.create_family("First", "", "{}", "created");
      source.create_family("Second", "", "{}", "created");
    }
    // The workspace refuses such notes where they enter; a file written
    // before that check (or by hand) may still hold them.
    stored_notes(file, "Second", notes);
    zor::workspace::Workspace source(file);
    zor::workspace::PostgresStore firm(server_->fresh_database());
    try {
      zor::workspace::copy_workspace(source, firm, false);
      ADD_FAILURE() << what << ": copied";
    } catch (const WorkspaceError& e) {
      EXPECT_EQ(e.kind(), WorkspaceError::Kind::storage) << what;
    }
    EXPECT_TRUE(firm.list_families().empty()) << what;
  }
}

// The copying process killed while its transaction is open: the database
// drops the transaction, the target stays empty, and a second copy then
// completes.
TEST_F(CopyTest, AKilledCopyLeavesTheDatabaseEmpty) {
  const std::string file = dir_.file("big.sqlite");
  const std::string database = server_->fresh_database();
  constexpr int kFamilies = 4000;
  {
    zor::workspace::Workspace source(file);
    const std::string document = "{\"plan\":\"" + std::string(2000, 'x') + "\"}";
    source.put_families(
        [&](const FamilySink& put) {
          for (int i = 1; i <= kFamilies; ++i) {
            FamilyCopy f;
            f.family = {i, "Family " + std::to_string(i), "", "2026-03-05T14:07:31.250Z", "2026-03-05T14:07:31.250Z", 2};
            f.revisions = {{1, "2026-03-05T14:07:31.250Z", "created", document},
                           {2, "2026-03-05T14:07:31.250Z", "saved", document}};
            put(f);
          }
        },
        true);
  }
  { zor::workspace::PostgresStore made(database); }

  const std::string zorweb = zortest::tool_binary("zorweb");
  const pid_t copying = ::fork();
  ASSERT_GE(copying, 0);
  if (copying == 0) {
    ::freopen("/dev/null", "w", stdout);
    ::execl(zorweb.c_str(), zorweb.c_str(), "workspace", "copy", file.c_str(), database.c_str(), nullptr);
    ::_exit(127);
  }
  // Half way: the copy's transaction is writing revisions.
  bool writing = false;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!writing && std::chrono::steady_clock::now() < until) {
    writing = server_->sql(database,
                           "SELECT count(*) FROM pg_stat_activity WHERE state = 'active' AND query LIKE "
                           "'INSERT INTO revisions%'") != "0\n";
  }
  ::kill(copying, SIGKILL);
  int status = 0;
  ::waitpid(copying, &status, 0);
  ASSERT_TRUE(writing) << "the copy was not seen writing";
  ASSERT_TRUE(WIFSIGNALED(status)) << "the copy ended before it was killed";

  // The server ends the dead session's transaction; until then the copy's
  // lock holds the table.
  std::string left;
  for (int i = 0; i < 100; ++i) {
    left = server_->sql(database, "SELECT count(*) FROM pg_stat_activity WHERE query LIKE 'INSERT INTO%'");
    if (left == "0\n") break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  zor::workspace::PostgresStore firm(database);
  EXPECT_TRUE(firm.list_families().empty());
  EXPECT_EQ(server_->sql(database, "SELECT count(*) FROM revisions"), "0\n");

  const auto again = zortest::run_process({zorweb, "workspace", "copy", file, database});
  ASSERT_EQ(again.exit_status, 0) << again.err;
  EXPECT_EQ(firm.list_families().size(), static_cast<std::size_t>(kFamilies));
}

}  // namespace
