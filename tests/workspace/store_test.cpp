// The workspace's behaviour in both stores: the SQLite file and a PostgreSQL
// database on a server the tests start. Each case runs against each store.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/both_stores.h"
#include "support/process.h"
#include "workspace/postgres_store.h"
#include "workspace/workspace.h"

namespace {

using zor::workspace::Family;
using zor::workspace::RecordFiles;
using zor::workspace::Revision;
using zor::workspace::Store;
using zor::workspace::WorkspaceError;
using Kind = WorkspaceError::Kind;

using zortest::Kept;

// One empty workspace of the store under test; open() gives another
// connection to the same one (another server's view).
class StoreTest : public ::testing::TestWithParam<Kept> {
 protected:
  void SetUp() override {
    // The macro is given address_ to set up for the store under test, so it has to run before
    // open(), which reads address_.
    ZORTEST_FRESH_WORKSPACE(address_, GetParam(), dir_);
    store_ = open();
  }
  // Returns a new Store on the same address_ with each call. Two of them share no object in the
  // test, so what one sees of the other's writes has gone through the workspace itself.
  std::unique_ptr<Store> open() const { return zor::workspace::open_store(address_); }

  // Declared before store_ because members are destroyed in reverse order: the store goes first,
  // while the directory handed to the macro still exists.
  zortest::TempDir dir_;
  std::string address_;
  std::unique_ptr<Store> store_;
};

// Runs the action and hands back the kind of the WorkspaceError it throws, so that a refusal can
// be checked in one line. An exception of another type is not caught here and fails the test
// through gtest.
Kind kind_of(const std::function<void()>& action) {
  try {
    action();
  } catch (const WorkspaceError& e) {
    return e.kind();
  }
  // ADD_FAILURE rather than FAIL, which returns without a value and so cannot stand in a function
  // that returns one. The kind returned next is a filler: the test has already failed, even if the
  // caller expected storage.
  ADD_FAILURE() << "no WorkspaceError";
  return Kind::storage;
}

// Record files are bytes, not text: NUL, bytes above 127, a lone CR.
const RecordFiles kFiles{std::string("MST\0\xff\r", 6), std::string("\x80\x81 child", 8), std::string()};

TEST_P(StoreTest, AFamilyIsKeptWithItsRevisionAndRecordFiles) {
  EXPECT_TRUE(store_->created());
  EXPECT_EQ(store_->schema_version(), Store::kSchemaVersion);
  const Family made = store_->create_family("Okafor family", "two children", "{\"plan\":1}", "imported", kFiles);
  // Creating a family also saves its plan as revision 1, which is why the first save elsewhere in
  // these tests names 1 as its base.
  EXPECT_EQ(made.revision, 1);

  const auto again = open();
  EXPECT_FALSE(again->created());
  const Family read = again->family(made.id);
  EXPECT_EQ(read.name, "Okafor family");
  EXPECT_EQ(read.notes, "two children");
  EXPECT_EQ(read.created_at, made.created_at);
  EXPECT_EQ(read.updated_at, made.created_at);
  const Revision plan = again->current_plan(made.id);
  EXPECT_EQ(plan.number, 1);
  EXPECT_EQ(plan.note, "imported");
  EXPECT_EQ(plan.document, "{\"plan\":1}");
  const auto files = again->record_files(made.id);
  ASSERT_TRUE(files.has_value());
  EXPECT_EQ(files->master, kFiles.master);
  EXPECT_EQ(files->children, kFiles.children);
  // The funding file is empty, yet the set as a whole is present. Empty bytes must come back as an
  // empty file and not be taken for a family without record files, which is the nullopt case
  // below.
  EXPECT_EQ(files->funding, kFiles.funding);

  const Family plain = again->create_family("Lind", "", "{}", "created");
  EXPECT_FALSE(again->record_files(plain.id).has_value());
  EXPECT_NE(plain.id, made.id);
}

TEST_P(StoreTest, TheListFiltersByNameIgnoringTheCaseOfAsciiLettersNewestFirst) {
  const Family a = store_->create_family("Okafor", "", "{}", "created");
  const Family b = store_->create_family("okafor-Lind", "", "{}", "created");
  const Family c = store_->create_family("ÉMILE 100%", "", "{}", "created");
  const Family d = store_->create_family("Émile 1000", "", "{}", "created");
  // Puts the update of a clearly later than the four creations, so that a comes first in the list.
  // The others are created without a pause, so d, c, b must hold even should their times be equal.
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  store_->update_family(a.id, std::nullopt, std::string("changed last"));

  struct Case {
    std::string contains;
    std::vector<std::int64_t> ids;
  };
  const std::vector<Case> cases = {
      {"", {a.id, d.id, c.id, b.id}},
      {"OKAF", {a.id, b.id}},
      {"-l", {b.id}},
      {"0%", {c.id}},    // % is a letter of the name, not a pattern
      {"_", {}},         // so is _
      {"émile", {}},     // only ASCII letters fold: É is not é
      {"Émile", {d.id, c.id}},  // while MILE is mile
  };
  for (const Case& k : cases) {
    std::vector<std::int64_t> ids;
    for (const Family& f : store_->list_families(k.contains)) ids.push_back(f.id);
    // Compares the whole vector, so a wrong order fails as well as a missing or extra family.
    EXPECT_EQ(ids, k.ids) << "contains \"" << k.contains << "\"";
  }
}

TEST_P(StoreTest, ARenameKeepsWhatIsNotGiven) {
  const Family made = store_->create_family("Lind", "notes", "{}", "created");
  const Family renamed = store_->update_family(made.id, std::string("Lind-Okafor"), std::nullopt);
  EXPECT_EQ(renamed.name, "Lind-Okafor");
  EXPECT_EQ(renamed.notes, "notes");
  EXPECT_EQ(renamed.revision, 1);
  // An empty string is a value and clears the notes, while nullopt leaves a field alone. The two
  // must not be folded into one.
  const Family noted = store_->update_family(made.id, std::nullopt, std::string(""));
  EXPECT_EQ(noted.name, "Lind-Okafor");
  EXPECT_EQ(noted.notes, "");
  EXPECT_EQ(store_->family(made.id).notes, "");
}

// save_plan names the revision the writer started from and succeeds only while that is still the
// current one. Here 1 becomes 2, so a second save based on 1 conflicts, and the error carries 2
// for the caller to go on from.
TEST_P(StoreTest, ASaveOnAnOldRevisionIsRefusedAndWritesNothing) {
  const Family made = store_->create_family("Lind", "", "{\"r\":1}", "created");
  const Revision second = store_->save_plan(made.id, 1, "{\"r\":2}", "saved");
  EXPECT_EQ(second.number, 2);
  try {
    store_->save_plan(made.id, 1, "{\"stale\":true}", "saved");
    FAIL() << "a save on revision 1 after revision 2 passed";
  } catch (const WorkspaceError& e) {
    EXPECT_EQ(e.kind(), Kind::conflict);
    EXPECT_EQ(e.current_revision(), 2);
  }
  const auto revisions = store_->list_revisions(made.id);
  ASSERT_EQ(revisions.size(), 2u);
  EXPECT_EQ(revisions[0].number, 2);  // newest first
  EXPECT_EQ(revisions[0].document, "");  // listings carry no document
  EXPECT_EQ(revisions[1].note, "created");
  EXPECT_EQ(store_->revision(made.id, 1).document, "{\"r\":1}");
  EXPECT_EQ(store_->current_plan(made.id).document, "{\"r\":2}");
  EXPECT_EQ(store_->family(made.id).revision, 2);
  // The family's time is that of the save that passed; the refused one must not have moved it.
  EXPECT_EQ(store_->family(made.id).updated_at, second.saved_at);
}

TEST_P(StoreTest, WhatIsNotThereIsNotFound) {
  const Family made = store_->create_family("Lind", "", "{}", "created", kFiles);
  // The workspace holds a single family, so an id 100 above it belongs to none.
  const std::int64_t gone = made.id + 100;
  const std::vector<std::pair<const char*, std::function<void()>>> actions = {
      {"family", [&] { store_->family(gone); }},
      {"update_family", [&] { store_->update_family(gone, std::string("x"), std::nullopt); }},
      {"delete_family", [&] { store_->delete_family(gone); }},
      {"current_plan", [&] { store_->current_plan(gone); }},
      {"save_plan", [&] { store_->save_plan(gone, 1, "{}", "saved"); }},
      {"list_revisions", [&] { store_->list_revisions(gone); }},
      {"revision of no family", [&] { store_->revision(gone, 1); }},
      {"revision not saved", [&] { store_->revision(made.id, 2); }},
  };
  for (const auto& [what, action] : actions) EXPECT_EQ(kind_of(action), Kind::not_found) << what;

  store_->delete_family(made.id);
  EXPECT_EQ(kind_of([&] { store_->revision(made.id, 1); }), Kind::not_found);
  // Record files of a family that is gone are reported as nullopt, not by a not_found error as
  // with the revision above.
  EXPECT_FALSE(store_->record_files(made.id).has_value());
  EXPECT_TRUE(store_->list_families().empty());
}

// Two servers on one workspace, each with several requests saving on the
// revision they read: per round exactly one save wins, the others are told
// of the winner's revision, and every won save is a revision kept.
TEST_P(StoreTest, TwoServersRacingOnOneRevisionLoseNoSave) {
  const Family made = store_->create_family("Lind", "", "{}", "created");
  const auto other = open();
  Store* servers[] = {store_.get(), other.get()};
  constexpr int kRounds = 15, kWriters = 6;
  int kept = 0;
  for (int round = 0; round < kRounds; ++round) {
    // One save wins per round, so the current revision is known beforehand: round 0 starts from 1
    // and leaves 2, round 14 starts from 15 and leaves 16.
    const std::int64_t base = 1 + round;
    std::atomic<int> won{0}, refused{0}, other_errors{0};
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w) {
      // w is captured by value because the loop changes it while the threads run. The rest is
      // captured by reference, which holds because the threads are joined before the round's
      // counters go out of scope.
      writers.emplace_back([&, w] {
        try {
          // Writers 0, 2 and 4 share one Store and 1, 3 and 5 the other, so the race runs both
          // between threads of one server and between servers.
          servers[w % 2]->save_plan(made.id, base, "{\"writer\":" + std::to_string(w) + "}", "saved");
          ++won;
        } catch (const WorkspaceError& e) {
          // A loser must be told base + 1, the winner's revision. A conflict naming another number
          // counts as an error, as does a busy or storage failure.
          if (e.kind() == Kind::conflict && e.current_revision() == base + 1) {
            ++refused;
          } else {
            ++other_errors;
          }
        }
      });
    }
    for (auto& t : writers) t.join();
    EXPECT_EQ(won.load(), 1) << "round " << round;
    EXPECT_EQ(refused.load(), kWriters - 1) << "round " << round;
    EXPECT_EQ(other_errors.load(), 0) << "round " << round;
    kept += won.load();
  }
  const auto revisions = other->list_revisions(made.id);
  ASSERT_EQ(revisions.size(), static_cast<std::size_t>(1 + kept));
  for (std::size_t i = 0; i < revisions.size(); ++i) {
    // With 15 rounds won there are 16 revisions, listed from 16 at index 0 down to 1 at index 15,
    // with no gap or repeat.
    EXPECT_EQ(revisions[i].number, static_cast<std::int64_t>(revisions.size() - i));
  }
}

// The last handout of a family: recorded again over the one before, seen by
// another server, gone with the family; a family that is not there is
// not_found and nothing is written.
TEST_P(StoreTest, AFamilysLastHandoutIsKeptUntilTheFamilyGoes) {
  const Family lind = store_->create_family("Lind", "", "{}", "created");
  const Family okafor = store_->create_family("Okafor", "", "{}", "created");
  EXPECT_TRUE(store_->handouts().empty());
  store_->record_handout(okafor.id, 1);
  store_->save_plan(okafor.id, 1, "{\"saved\":2}", "saved");
  store_->record_handout(okafor.id, 2);
  store_->record_handout(lind.id, 1);
  const auto other = open();
  const std::vector<zor::workspace::HandoutMade> made = other->handouts();
  // Three handouts were recorded for two families: okafor's second, on revision 2, took the place
  // of its first.
  ASSERT_EQ(made.size(), 2u);
  EXPECT_EQ(made[0].family_id, lind.id);
  EXPECT_EQ(made[0].revision, 1);
  EXPECT_EQ(made[1].family_id, okafor.id);
  EXPECT_EQ(made[1].revision, 2);
  EXPECT_FALSE(made[1].made_at.empty());
  EXPECT_EQ(kind_of([&] { store_->record_handout(okafor.id + 100, 1); }), Kind::not_found);
  store_->delete_family(lind.id);
  ASSERT_EQ(other->handouts().size(), 1u);
  EXPECT_EQ(other->handouts()[0].family_id, okafor.id);
}

// Runs each TEST_P above once per value listed, so a case must hold for both stores without asking
// which one it has.
INSTANTIATE_TEST_SUITE_P(BothStores, StoreTest, ::testing::Values(Kept::sqlite_file, Kept::postgres), zortest::kept_name);

// --- the database store only --------------------------------------------------

class PostgresOnly : public ::testing::Test {
 protected:
  void SetUp() override {
    ZORTEST_NEED_POSTGRES();
    server_ = zortest::PostgresServer::shared();
    address_ = server_->fresh_database();
  }
  // Shared with other tests and not owned here, so it is not deleted. A test that stops it has to
  // start it again for those that follow.
  zortest::PostgresServer* server_ = nullptr;
  std::string address_;
};

TEST_F(PostgresOnly, TheAddressPicksTheStore) {
  struct Case {
    std::string where;
    bool database;
  };
  const std::vector<Case> cases = {
      {"postgresql://planner@db.example/firm", true},
      {"postgres:///firm", true},
      {"host=/run/postgresql dbname=firm", true},
      {"dbname=firm", true},
      {"workspace.sqlite", false},
      {"/home/planner/.local/share/zorweb/workspace.sqlite", false},
      {"notes=1.sqlite", false},
  };
  // Only the text is classified; no store is opened on these addresses. The last case shows that
  // an equals sign alone does not make a database address.
  for (const Case& k : cases) EXPECT_EQ(zor::workspace::is_database_address(k.where), k.database) << k.where;
}

// A workspace of the first schema (before handouts were kept) is brought up
// to date when opened, its families as they were.
TEST_F(PostgresOnly, AWorkspaceOfTheFirstSchemaIsMigrated) {
  std::int64_t id = 0;
  {
    zor::workspace::PostgresStore made(address_);
    id = made.create_family("Lind", "", "{}", "created").id;
  }
  // Turns the current schema back into the first one: no handouts table, and version 1. The store
  // that made it is closed by then, and the next one opened has to migrate.
  server_->sql(address_, "DROP TABLE handouts; UPDATE zorweb_workspace SET version = 1");
  zor::workspace::PostgresStore opened(address_);
  EXPECT_EQ(opened.schema_version(), Store::kSchemaVersion);
  EXPECT_EQ(opened.family(id).name, "Lind");
  // Works only if the migration has made the dropped table again.
  opened.record_handout(id, 1);
  EXPECT_EQ(opened.handouts().size(), 1u);
}

TEST_F(PostgresOnly, ANewerSchemaIsRefusedAndLeftAsItIs) {
  { zor::workspace::PostgresStore made(address_); }
  server_->sql(address_, "UPDATE zorweb_workspace SET version = 99");
  try {
    zor::workspace::PostgresStore newer(address_);
    FAIL() << "a workspace of schema 99 was opened";
  } catch (const WorkspaceError& e) {
    EXPECT_EQ(e.kind(), Kind::newer_schema);
  }
  // sql() gives the result as text with a line end. Still 99 means the refused open did not write
  // its own version over the newer one.
  EXPECT_EQ(server_->sql(address_, "SELECT version FROM zorweb_workspace"), "99\n");
}

TEST_F(PostgresOnly, AnotherProgramsDatabaseIsRefusedAndNotWritten) {
  server_->sql(address_, "CREATE TABLE ledger (entry TEXT)");
  EXPECT_EQ(kind_of([&] { zor::workspace::PostgresStore s(address_); }), Kind::not_a_workspace);
  // The one table is ledger: the refusal came before any workspace table was made.
  EXPECT_EQ(server_->sql(address_, "SELECT count(*) FROM pg_tables WHERE schemaname = 'public'"), "1\n");
}

// A server that loses the database answers busy (the server's 503) and
// serves again once the database is back, without being restarted.
TEST_F(PostgresOnly, ALostDatabaseIsBusyUntilItIsBack) {
  zor::workspace::PostgresStore store(address_);
  const Family made = store.create_family("Lind", "", "{}", "created");
  server_->stop();
  EXPECT_EQ(kind_of([&] { store.family(made.id); }), Kind::busy);
  EXPECT_EQ(kind_of([&] { store.save_plan(made.id, 1, "{}", "saved"); }), Kind::busy);
  server_->start();
  // The connections broken by the restart are dropped; the next request
  // connects anew.
  int busy = 0;
  // Tries again without a pause, since a failed call may just have used up a broken connection.
  // The loop ends at the first read that passes; 20 busy answers mean that the store never
  // recovered.
  for (int i = 0; i < 20; ++i) {
    try {
      store.family(made.id);
      break;
    } catch (const WorkspaceError& e) {
      ASSERT_EQ(e.kind(), Kind::busy);
      ++busy;
    }
  }
  EXPECT_LT(busy, 20);
  // Base 1 still being current shows that the save answered busy while the database was down wrote
  // nothing.
  EXPECT_EQ(store.save_plan(made.id, 1, "{\"back\":1}", "saved").number, 2);
}

}  // namespace
