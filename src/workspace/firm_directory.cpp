/*
 * Keeps a firm's accounts, sign-in sessions, family access, client links and audit trail in
 * PostgreSQL tables beside those of the families. The constructor brings these tables up to date,
 * and the other queries rely on that. A request typically passes from the cookie through session()
 * to an account, then through standing() to what that account has of a family, and allowed() turns
 * role and standing into yes or no. Cookies, request tokens and link tokens are handed out in
 * plain form when made; the tables keep their hashes, so later lookups hash what is presented and
 * compare.
 */
#include "workspace/firm_directory.h"

#include <sodium.h>

#include <stdexcept>

#include "workspace/postgres_connections.h"

namespace zor::workspace {

namespace {

using namespace pg;
using Kind = WorkspaceError::Kind;

// Taken while the firm's tables are made, so that two servers starting
// together make them once.
constexpr long long kFirmSchemaLockKey = 0x5A4F5246;

// The firm's tables, one step per version, kept apart from the families'
// schema (zorweb_firm holds the version): a workspace file or a database
// without accounts is the same as before.
const char* const kFirmMigrations[] = {
    // 0 -> 1: accounts, sessions, who sees which family, the audit trail,
    // the client links, failed sign-ins.
    R"sql(
      CREATE TABLE accounts (
        id BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
        name TEXT NOT NULL UNIQUE,
        role TEXT NOT NULL CHECK (role IN ('administrator', 'planner', 'assistant')),
        password_hash TEXT NOT NULL,
        disabled BOOLEAN NOT NULL DEFAULT false,
        created_at TEXT NOT NULL
      );
      CREATE TABLE sessions (
        token_hash BYTEA PRIMARY KEY,
        account_id BIGINT NOT NULL REFERENCES accounts (id) ON DELETE CASCADE,
        request_token_hash BYTEA NOT NULL,
        expires_at TIMESTAMPTZ NOT NULL
      );
      CREATE TABLE family_access (
        family_id BIGINT NOT NULL REFERENCES families (id) ON DELETE CASCADE,
        account_id BIGINT NOT NULL REFERENCES accounts (id) ON DELETE CASCADE,
        owner BOOLEAN NOT NULL,
        PRIMARY KEY (family_id, account_id)
      );
      CREATE UNIQUE INDEX family_access_one_owner ON family_access (family_id) WHERE owner;
      CREATE TABLE sign_in_failures (
        what TEXT NOT NULL,
        failed_at TIMESTAMPTZ NOT NULL DEFAULT now()
      );
      CREATE INDEX sign_in_failures_by_what ON sign_in_failures (what, failed_at);
      CREATE TABLE audit (
        id BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
        at TEXT NOT NULL,
        account TEXT NOT NULL,
        action TEXT NOT NULL,
        family_id BIGINT,
        detail TEXT NOT NULL DEFAULT ''
      );
      CREATE INDEX audit_by_family ON audit (family_id, id);
      CREATE TABLE client_links (
        id BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
        token_hash BYTEA NOT NULL UNIQUE,
        family_id BIGINT NOT NULL REFERENCES families (id) ON DELETE CASCADE,
        revision BIGINT NOT NULL,
        made_by BIGINT NOT NULL REFERENCES accounts (id),
        expires_at TIMESTAMPTZ NOT NULL,
        revoked BOOLEAN NOT NULL DEFAULT false
      );
    )sql",
};
// The version is the number of steps: one step makes version 1. A new step goes at the end,
// because a database already at a version never runs the earlier steps again.
constexpr int kFirmSchemaVersion = static_cast<int>(std::size(kFirmMigrations));

// account_of reads these columns by position, 0 for id to 4 for created_at. The RETURNING list in
// add_account and the query in sign_in repeat the same order, so they change together.
constexpr const char* kAccountColumns = "SELECT id, name, role, disabled, created_at FROM accounts";
// link_of reads these by position, and make_link repeats the order in its RETURNING list. The
// expiry leaves the database as UTC text, such as 2030-01-31T09:05:00Z, whatever the connection's
// time zone.
constexpr const char* kLinkColumns =
    "SELECT id, family_id, revision, to_char(expires_at AT TIME ZONE 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS\"Z\"'),"
    " revoked FROM client_links";

// sodium_init returns 1 when the library is already running, so only a negative result is a
// failure and repeated calls do no harm.
void need_sodium() {
  if (sodium_init() < 0) throw std::runtime_error("libsodium cannot start");
}

// A new secret: 32 random bytes as 64 hexadecimal digits.
std::string new_secret() {
  unsigned char bytes[32];
  randombytes_buf(bytes, sizeof bytes);
  // Two digits a byte and the closing zero: 2 * 32 + 1 = 65 characters.
  char hex[2 * sizeof bytes + 1];
  sodium_bin2hex(hex, sizeof hex, bytes, sizeof bytes);
  // sodium_memzero is not optimised away, as a plain memset of a dying array may be.
  sodium_memzero(bytes, sizeof bytes);
  return hex;
}

// What the database keeps of a secret: its BLAKE2b hash. The secrets are
// random 32 bytes, so an unkeyed fast hash is enough to make the stored
// value useless for signing in.
std::string secret_hash(std::string_view secret) {
  // The hash is taken over the secret's text as handed out, the 64 digits, not over the 32 bytes
  // behind them, so a cookie or token can be hashed just as it arrives.
  unsigned char hash[crypto_generichash_BYTES];
  crypto_generichash(hash, sizeof hash, reinterpret_cast<const unsigned char*>(secret.data()), secret.size(),
                     nullptr, 0);
  // The hash is raw bytes and may hold zeros, hence the explicit length here and the bytes()
  // parameters in the queries.
  return std::string(reinterpret_cast<const char*>(hash), sizeof hash);
}

// Argon2id at libsodium's interactive cost (64 MiB, a few passes): a
// sign-in takes a tenth of a second, a guess at a stolen hash as long.
std::string password_hash(const std::string& password) {
  // Refused before any work, so add_account and reset_password throw here without having touched
  // the database.
  if (password.empty()) throw std::invalid_argument("a password cannot be empty");
  char hash[crypto_pwhash_STRBYTES];
  // The text written holds the salt and the cost settings along with the hash. The accounts table
  // therefore needs no salt column, and hashes made at one cost still verify after the constants
  // change.
  if (crypto_pwhash_str(hash, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                        crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0) {
    throw std::runtime_error("not enough memory to hash the password");
  }
  return hash;
}

// Checked against a hash made once for names that are no account, so
// that an unknown name takes as long as a wrong password.
bool password_matches(const std::string& hash, const std::string& password) {
  return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

// Made on the first call and shared afterwards; C++ lets one thread initialise a function's static
// while others wait. If hashing throws, the next call tries again.
const std::string& stand_in_hash() {
  static const std::string hash = password_hash("no account has this password");
  return hash;
}

// Expects the column order of kAccountColumns in a text result, where PostgreSQL writes true as
// "t". A role name this program does not know becomes assistant, the role with the fewest rights
// in allowed().
Account account_of(const Result& r, int row) {
  return Account{cell_number(r, row, 0), cell(r, row, 1), role_named(cell(r, row, 2)).value_or(Role::assistant),
                 cell(r, row, 3) == "t", cell(r, row, 4)};
}

ClientLink link_of(const Result& r, int row) {
  return ClientLink{cell_number(r, row, 0), cell_number(r, row, 1), cell_number(r, row, 2), cell(r, row, 3),
                    cell(r, row, 4) == "t"};
}

// PQcmdTuples gives the number of affected rows as text. It is an empty string for statements that
// report no count, which would pass as changed, so this belongs after an UPDATE, INSERT or DELETE.
bool changed_a_row(const Result& done) { return std::string_view(PQcmdTuples(done.get())) != "0"; }

// Builds the error without throwing it; the caller throws, which ends its transaction before the
// commit.
WorkspaceError no_account(const std::string& name) {
  return WorkspaceError(Kind::not_found, "there is no account " + name);
}

// The length is counted in bytes: 64 pass, 65 throw.
void check_account_name(const std::string& name) {
  if (name.empty() || name.size() > 64) throw std::invalid_argument("an account's name has 1 to 64 characters");
  // The bytes are taken as unsigned because isalnum is undefined for negative values, which bytes
  // above 127 are where char is signed.
  for (unsigned char c : name) {
    if (!(std::isalnum(c) || c == '.' || c == '-' || c == '_' || c == '@')) {
      throw std::invalid_argument("an account's name holds letters, digits and . - _ @ only");
    }
  }
}

}  // namespace

// These words are stored in accounts.role and its CHECK lists the same three, so renaming or
// adding one needs a migration step too.
std::string_view role_name(Role role) {
  switch (role) {
    case Role::administrator: return "administrator";
    case Role::planner: return "planner";
    case Role::assistant: return "assistant";
  }
  // Reached only by a value outside the enumeration, which gets the name with the fewest rights.
  return "assistant";
}

// Inverse of role_name, by trying each role; the match is exact, so "Planner" gives nothing. A new
// role must join this list, or account_of would read it back as assistant.
std::optional<Role> role_named(std::string_view name) {
  for (Role role : {Role::administrator, Role::planner, Role::assistant}) {
    if (role_name(role) == name) return role;
  }
  return std::nullopt;
}

// The administrator is let through before visibility is looked at, so a yes does not show that the
// family exists; standing() does. For the others, whoever sees a family may read and change it,
// but removing and sharing take a planner who owns it: an assistant marked as owner is still
// refused.
bool allowed(Role role, FamilyStanding standing, Right right) {
  if (role == Role::administrator) return true;
  if (!standing.visible) return false;
  switch (right) {
    case Right::read:
    case Right::change: return true;
    case Right::remove:
    case Right::share: return role == Role::planner && standing.owner;
  }
  return false;
}

// The families' tables must exist already, since the first step refers to them. Lock, version
// check, steps and new version share one transaction; PostgreSQL rolls back table creation too, so
// a failed step leaves neither half-made tables nor a wrong version.
FirmDirectory::FirmDirectory(const PostgresStore& store) : connections_(store.connections()) {
  need_sodium();
  auto db = connections_.take();
  Transaction migration(db);
  // Taken before the version is read, as two servers could otherwise both read 0 and run the same
  // step. PostgreSQL releases it when the transaction ends.
  db.run("SELECT pg_advisory_xact_lock($1)", {number(kFirmSchemaLockKey)});
  int version = 0;
  // to_regclass gives null for a missing table, where selecting from it would raise an error and
  // abort the transaction.
  if (cell(db.run("SELECT to_regclass('zorweb_firm') IS NOT NULL"), 0, 0) == "t") {
    version = static_cast<int>(cell_number(db.run("SELECT version FROM zorweb_firm"), 0, 0));
  } else {
    db.run_script("CREATE TABLE zorweb_firm (version INTEGER NOT NULL); INSERT INTO zorweb_firm VALUES (0)");
  }
  if (version > kFirmSchemaVersion) {
    throw WorkspaceError(Kind::newer_schema, store.where() + ": the firm's accounts were written by a newer zorweb");
  }
  // Step n leads from version n to n + 1: a fresh database at 0 runs kFirmMigrations[0] and ends
  // at 1, and one already at 1 runs nothing.
  for (int now = version; now < kFirmSchemaVersion; ++now) db.run_script(kFirmMigrations[now]);
  db.run("UPDATE zorweb_firm SET version = $1", {number(kFirmSchemaVersion)});
  migration.commit();
}

// Disabled accounts count as well.
bool FirmDirectory::has_accounts() const {
  auto db = connections_.take();
  return cell(db.run("SELECT EXISTS (SELECT 1 FROM accounts)"), 0, 0) == "t";
}

// The name is checked before the costly hash, and the hash is made before a connection is taken,
// so none is held idle meanwhile.
Account FirmDirectory::add_account(const std::string& name, Role role, const std::string& password) {
  check_account_name(name);
  const std::string hash = password_hash(password);
  auto db = connections_.take();
  const Result made = db.run(
      "INSERT INTO accounts (name, role, password_hash, created_at) VALUES ($1, $2, $3, $4)"
      " ON CONFLICT (name) DO NOTHING RETURNING id, name, role, disabled, created_at",
      {text(name), text(std::string(role_name(role))), text(hash), text(utc_timestamp())});
  // On a taken name the INSERT returns no row instead of failing. The table's UNIQUE constraint
  // decides, so two calls racing for one name give one account and one conflict.
  if (PQntuples(made.get()) == 0) throw WorkspaceError(Kind::conflict, "there is an account " + name + " already");
  return account_of(made, 0);
}

std::vector<Account> FirmDirectory::accounts() const {
  auto db = connections_.take();
  const Result rows = db.run((std::string(kAccountColumns) + " ORDER BY name").c_str());
  std::vector<Account> out;
  for (int i = 0; i < PQntuples(rows.get()); ++i) out.push_back(account_of(rows, i));
  return out;
}

// The flag and the removal of the sessions are committed together. Disabling an account twice is
// no error, since the UPDATE finds the row either way.
void FirmDirectory::disable_account(const std::string& name) {
  auto db = connections_.take();
  Transaction change(db);
  const Result done = db.run("UPDATE accounts SET disabled = true WHERE name = $1 RETURNING id", {text(name)});
  if (PQntuples(done.get()) == 0) throw no_account(name);
  db.run("DELETE FROM sessions WHERE account_id = $1", {number(cell_number(done, 0, 0))});
  change.commit();
}

// Also enables a disabled account again. Old sessions end, so cookies from before the reset stop
// working.
void FirmDirectory::reset_password(const std::string& name, const std::string& password) {
  const std::string hash = password_hash(password);
  auto db = connections_.take();
  Transaction change(db);
  const Result done = db.run("UPDATE accounts SET password_hash = $2, disabled = false WHERE name = $1 RETURNING id",
                             {text(name), text(hash)});
  if (PQntuples(done.get()) == 0) throw no_account(name);
  db.run("DELETE FROM sessions WHERE account_id = $1", {number(cell_number(done, 0, 0))});
  // The key must be spelled as in sign_in. Clearing it lets a throttled account in at once, though
  // failures counted against the address remain.
  db.run("DELETE FROM sign_in_failures WHERE what = $1", {text("account:" + name)});
  change.commit();
}

// Counts recent failures first, then checks the password, then writes either a failure or a
// session. A throttled attempt costs no password hash and is not recorded, so trying again does
// not lengthen the wait: it ends as old failures leave the window.
SignIn FirmDirectory::sign_in(const std::string& name, const std::string& password, const std::string& address) {
  // The prefixes keep names and addresses apart, as both are stored in the one column "what".
  const std::string account_key = "account:" + name;
  const std::string address_key = "address:" + address;
  auto db = connections_.take();
  const Result failures = db.run(
      "SELECT count(*) FILTER (WHERE what = $1), count(*) FILTER (WHERE what = $2) FROM sign_in_failures"
      " WHERE what IN ($1, $2) AND failed_at > now() - make_interval(mins => $3::int)",
      {text(account_key), text(address_key), number(kFailureWindowMinutes)});
  SignIn out;
  if (cell_number(failures, 0, 0) >= kFailuresPerAccount || cell_number(failures, 0, 1) >= kFailuresPerAddress) {
    out.outcome = SignIn::Outcome::throttled;
    return out;
  }
  const Result rows =
      db.run("SELECT id, name, role, disabled, created_at, password_hash FROM accounts WHERE name = $1", {text(name)});
  const bool known = PQntuples(rows.get()) == 1;
  const bool matches = password_matches(known ? cell(rows, 0, 5) : stand_in_hash(), password);
  if (!known || !matches || cell(rows, 0, 3) == "t") {
    Transaction change(db);
    // One failure writes two rows. Three names tried once each from one address count 1 against
    // each name and 3 against the address.
    db.run("INSERT INTO sign_in_failures (what) VALUES ($1), ($2)", {text(account_key), text(address_key)});
    // Rows past the window no longer count for anyone, so each failure also clears them out for
    // all keys.
    db.run("DELETE FROM sign_in_failures WHERE failed_at < now() - make_interval(mins => $1::int)",
           {number(kFailureWindowMinutes)});
    change.commit();
    return out;
  }
  out.account = account_of(rows, 0);
  // Two independent secrets: the cookie finds the session, and the request token is checked
  // against it by request_token_matches.
  out.session = NewSession{new_secret(), new_secret()};
  Transaction change(db);
  // The expiry is set by the database's clock, the same one session() compares with, and session()
  // does not extend it.
  db.run("INSERT INTO sessions (token_hash, account_id, request_token_hash, expires_at)"
         " VALUES ($1, $2, $3, now() + make_interval(hours => $4::int))",
         {bytes(secret_hash(out.session.cookie)), number(out.account.id), bytes(secret_hash(out.session.request_token)),
          number(kSessionHours)});
  // Only the name's failures are cleared; a good sign-in does not wipe what the same address
  // failed on other names.
  db.run("DELETE FROM sign_in_failures WHERE what = $1", {text(account_key)});
  db.run("DELETE FROM sessions WHERE expires_at < now()");
  change.commit();
  out.outcome = SignIn::Outcome::signed_in;
  return out;
}

// The account is joined in on each call, so a changed role or a disabled account takes effect at
// the next lookup. Unknown and expired cookies both give nothing.
std::optional<Session> FirmDirectory::session(std::string_view cookie) const {
  auto db = connections_.take();
  const Result rows = db.run(
      "SELECT a.id::text, a.name, a.role, a.disabled::text, a.created_at, s.request_token_hash FROM sessions s"
      " JOIN accounts a ON a.id = s.account_id WHERE s.token_hash = $1 AND s.expires_at > now() AND NOT a.disabled",
      {bytes(secret_hash(cookie))}, /*binary_result=*/true);
  if (PQntuples(rows.get()) == 0) return std::nullopt;
  // In the binary result a text is its bytes: the id is asked for as text.
  Session found;
  // "disabled" can be set to false outright, because the WHERE clause lets no disabled account
  // through.
  found.account = Account{cell_number(rows, 0, 0), cell(rows, 0, 1),
                          role_named(cell(rows, 0, 2)).value_or(Role::assistant), false, cell(rows, 0, 4)};
  found.request_token_hash = cell(rows, 0, 5);
  return found;
}

// The lengths are compared first because sodium_memcmp reads the same number of bytes from both
// sides; it then takes the same time wherever they differ. A session with an empty hash matches no
// token.
bool FirmDirectory::request_token_matches(const Session& session, std::string_view token) {
  const std::string hash = secret_hash(token);
  return hash.size() == session.request_token_hash.size() &&
         sodium_memcmp(hash.data(), session.request_token_hash.data(), hash.size()) == 0;
}

// Ends this one session and leaves the account's others. An unknown cookie deletes nothing and is
// no error.
void FirmDirectory::sign_out(std::string_view cookie) {
  auto db = connections_.take();
  db.run("DELETE FROM sessions WHERE token_hash = $1", {bytes(secret_hash(cookie))});
}

// For an administrator, visible means that the family exists, and owner stays false since
// allowed() does not ask for it. For the others, a missing family and one not shared with them
// give the same answer.
FamilyStanding FirmDirectory::standing(const Account& account, std::int64_t family_id) const {
  auto db = connections_.take();
  if (account.role == Role::administrator) {
    const Result rows = db.run("SELECT 1 FROM families WHERE id = $1", {number(family_id)});
    return FamilyStanding{PQntuples(rows.get()) == 1, false};
  }
  const Result rows = db.run("SELECT owner FROM family_access WHERE family_id = $1 AND account_id = $2",
                             {number(family_id), number(account.id)});
  if (PQntuples(rows.get()) == 0) return FamilyStanding{};
  return FamilyStanding{true, cell(rows, 0, 0) == "t"};
}

// No value means no restriction, while an empty set means that the account sees no family; callers
// must keep the two apart.
std::optional<std::set<std::int64_t>> FirmDirectory::visible_families(const Account& account) const {
  if (account.role == Role::administrator) return std::nullopt;
  auto db = connections_.take();
  const Result rows = db.run("SELECT family_id FROM family_access WHERE account_id = $1", {number(account.id)});
  std::set<std::int64_t> out;
  for (int i = 0; i < PQntuples(rows.get()); ++i) out.insert(cell_number(rows, i, 0));
  return out;
}

void FirmDirectory::set_owner(std::int64_t family_id, std::int64_t account_id) {
  auto db = connections_.take();
  Transaction change(db);
  // The old owner steps down first, because the index family_access_one_owner admits one owner a
  // family. The row stays, so the former owner keeps access: moving family 7 from account 2 to 5
  // leaves 2 with a plain share.
  db.run("UPDATE family_access SET owner = false WHERE family_id = $1 AND owner", {number(family_id)});
  db.run("INSERT INTO family_access (family_id, account_id, owner) VALUES ($1, $2, true)"
         " ON CONFLICT (family_id, account_id) DO UPDATE SET owner = true",
         {number(family_id), number(account_id)});
  change.commit();
}

// The account is chosen inside the INSERT, so an unknown, disabled or administrator name selects
// nothing. DO NOTHING leaves an existing row as it is, so sharing with the owner does not take the
// ownership away.
void FirmDirectory::share(std::int64_t family_id, const std::string& account_name) {
  auto db = connections_.take();
  const Result done = db.run(
      "INSERT INTO family_access (family_id, account_id, owner)"
      " SELECT $1, id, false FROM accounts WHERE name = $2 AND NOT disabled AND role <> 'administrator'"
      " ON CONFLICT (family_id, account_id) DO NOTHING RETURNING account_id",
      {number(family_id), text(account_name)});
  // No returned row has two causes: access was there already, which is fine, or no account
  // qualified. The second query tells them apart, so sharing twice succeeds quietly.
  if (PQntuples(done.get()) == 0) {
    const Result already = db.run(
        "SELECT 1 FROM family_access f JOIN accounts a ON a.id = f.account_id WHERE f.family_id = $1 AND a.name = $2",
        {number(family_id), text(account_name)});
    if (PQntuples(already.get()) == 0) {
      throw WorkspaceError(Kind::not_found, "there is no planner or assistant " + account_name + " to share with");
    }
  }
}

std::vector<std::string> FirmDirectory::shared_with(std::int64_t family_id) const {
  auto db = connections_.take();
  const Result rows = db.run(
      "SELECT a.name FROM family_access f JOIN accounts a ON a.id = f.account_id"
      " WHERE f.family_id = $1 AND NOT f.owner ORDER BY a.name",
      {number(family_id)});
  std::vector<std::string> out;
  for (int i = 0; i < PQntuples(rows.get()); ++i) out.push_back(cell(rows, i, 0));
  return out;
}

// client_links has no foreign key on the revision and make_link does not look it up, so this is
// the check to make beforehand.
bool FirmDirectory::revision_exists(std::int64_t family_id, std::int64_t revision) const {
  auto db = connections_.take();
  const Result rows = db.run("SELECT 1 FROM revisions WHERE family_id = $1 AND number = $2",
                             {number(family_id), number(revision)});
  return PQntuples(rows.get()) == 1;
}

// The account is stored by name and the family's id without a foreign key, so entries outlast a
// removed family. Without a family the column is null.
void FirmDirectory::record(const std::string& account, std::string_view action, std::optional<std::int64_t> family_id,
                           const std::string& detail) {
  auto db = connections_.take();
  db.run("INSERT INTO audit (at, account, action, family_id, detail) VALUES ($1, $2, $3, $4, $5)",
         {text(utc_timestamp()), text(account), text(std::string(action)),
          family_id ? number(*family_id) : Value{std::nullopt, false}, text(detail)});
}

std::vector<AuditEntry> FirmDirectory::audit(std::optional<std::int64_t> family_id) const {
  auto db = connections_.take();
  // Without a family all entries come back; with one, only its own, as a null family_id never
  // equals the parameter. The cast gives PostgreSQL the type, which IS NULL alone does not reveal.
  const Result rows = db.run(
      "SELECT id, at, account, action, family_id, detail FROM audit WHERE $1::bigint IS NULL OR family_id = $1"
      " ORDER BY id",
      {family_id ? number(*family_id) : Value{std::nullopt, false}});
  std::vector<AuditEntry> out;
  for (int i = 0; i < PQntuples(rows.get()); ++i) {
    AuditEntry entry{cell_number(rows, i, 0), cell(rows, i, 1), cell(rows, i, 2), cell(rows, i, 3), std::nullopt,
                     cell(rows, i, 5)};
    if (!PQgetisnull(rows.get(), i, 4)) entry.family_id = cell_number(rows, i, 4);
    out.push_back(std::move(entry));
  }
  return out;
}

// The token is returned here once; the table has only its hash, so a lost link is replaced by a
// new one. With days at 0 the link has expired by the time open_link sees it.
std::pair<ClientLink, std::string> FirmDirectory::make_link(std::int64_t family_id, std::int64_t revision, int days,
                                                            std::int64_t made_by) {
  const std::string token = new_secret();
  auto db = connections_.take();
  const Result made = db.run(
      "INSERT INTO client_links (token_hash, family_id, revision, made_by, expires_at)"
      " VALUES ($1, $2, $3, $4, now() + make_interval(days => $5::int))"
      " RETURNING id, family_id, revision,"
      " to_char(expires_at AT TIME ZONE 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS\"Z\"'), revoked",
      {bytes(secret_hash(token)), number(family_id), number(revision), number(made_by), number(days)});
  return {link_of(made, 0), token};
}

// Unknown, revoked and expired tokens all give nothing, without saying which it was.
std::optional<ClientLink> FirmDirectory::open_link(std::string_view token) const {
  auto db = connections_.take();
  const Result rows = db.run(
      (std::string(kLinkColumns) + " WHERE token_hash = $1 AND NOT revoked AND expires_at > now()").c_str(),
      {bytes(secret_hash(token))});
  if (PQntuples(rows.get()) == 0) return std::nullopt;
  return link_of(rows, 0);
}

// Lists revoked and expired links too, oldest first.
std::vector<ClientLink> FirmDirectory::links(std::int64_t family_id) const {
  auto db = connections_.take();
  const Result rows =
      db.run((std::string(kLinkColumns) + " WHERE family_id = $1 ORDER BY id").c_str(), {number(family_id)});
  std::vector<ClientLink> out;
  for (int i = 0; i < PQntuples(rows.get()); ++i) out.push_back(link_of(rows, i));
  return out;
}

void FirmDirectory::revoke_link(std::int64_t family_id, std::int64_t link_id) {
  auto db = connections_.take();
  // Both ids must match, so a link of another family is reported as not found. Revoking twice
  // succeeds, since the UPDATE still counts the row.
  const Result done = db.run("UPDATE client_links SET revoked = true WHERE family_id = $1 AND id = $2",
                             {number(family_id), number(link_id)});
  if (!changed_a_row(done)) throw WorkspaceError(Kind::not_found, "the family has no such link");
}

}  // namespace zor::workspace
