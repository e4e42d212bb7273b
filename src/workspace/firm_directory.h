#pragma once

// A firm's accounts over its PostgreSQL workspace: who may sign in (a name,
// a role, a password kept only as its Argon2id hash), their sessions, which
// families each may see (every family has an owner; sharing with another
// account is explicit), the audit trail of who did what to which family,
// and the read-only links a planner gives a client.
//
// Nothing secret is kept in the clear: a session's cookie, its request
// token and a client link's token are random 32 bytes given once and kept
// as their BLAKE2b hashes, so that a copy of the database opens no session.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "workspace/postgres_store.h"

namespace zor::workspace {

enum class Role { administrator, planner, assistant };
std::string_view role_name(Role role);
std::optional<Role> role_named(std::string_view name);

struct Account {
  std::int64_t id = 0;
  std::string name;
  Role role = Role::planner;
  bool disabled = false;
  std::string created_at;
};

// What a request does to a family.
enum class Right { read, change, remove, share };

// How an account stands to one family: whether it sees it at all (an
// administrator sees every family; another account the families it owns
// and those shared with it), and whether it is the owner.
struct FamilyStanding {
  bool visible = false;
  bool owner = false;
};

// Whether the account's role and standing give the right: everyone who sees
// a family reads and changes it; an assistant never deletes or shares; a
// planner deletes and shares only the families it owns.
bool allowed(Role role, FamilyStanding standing, Right right);

struct AuditEntry {
  std::int64_t id = 0;
  std::string at;       // UTC, as the workspace writes times
  std::string account;  // the account's name
  std::string action;   // "saved", "restored", "shared", "exported", "deleted", ...
  std::optional<std::int64_t> family_id;
  std::string detail;   // the revision, the file, whom shared with
};

// A signed-in session: the account and the hash of the token every change
// it makes must carry.
struct Session {
  Account account;
  std::string request_token_hash;
};

// A new session's secrets, each given once: the cookie's value and the
// token of its changes (both 64 hexadecimal digits).
struct NewSession {
  std::string cookie;
  std::string request_token;
};

struct SignIn {
  enum class Outcome { signed_in, refused, throttled };
  Outcome outcome = Outcome::refused;
  Account account;      // when signed in
  NewSession session;   // when signed in
};

// A client's link: one revision of one family, until it expires or is revoked.
struct ClientLink {
  std::int64_t id = 0;
  std::int64_t family_id = 0;
  std::int64_t revision = 0;
  std::string expires_at;
  bool revoked = false;
};

class FirmDirectory {
 public:
  static constexpr int kSessionHours = 12;
  // Failed sign-ins within the window, beyond which sign-in is refused
  // (even with the right password) until the window has passed.
  static constexpr int kFailuresPerAccount = 5;
  static constexpr int kFailuresPerAddress = 20;
  static constexpr int kFailureWindowMinutes = 15;
  static constexpr int kLongestLinkDays = 90;

  // Makes the firm's tables in the store's database when they are not
  // there; shares the store's connections.
  explicit FirmDirectory(const PostgresStore& store);

  bool has_accounts() const;
  // Throws WorkspaceError (conflict) when the name is taken; std::invalid_argument
  // for a name or password that cannot be one.
  Account add_account(const std::string& name, Role role, const std::string& password);
  std::vector<Account> accounts() const;
  // Both end the account's sessions. Throw not_found for an unknown name.
  void disable_account(const std::string& name);
  void reset_password(const std::string& name, const std::string& password);

  // Checks the password (the same work for a name that is no account), the
  // throttle of the name and of the address first.
  SignIn sign_in(const std::string& name, const std::string& password, const std::string& address);
  // The session of a cookie, while it is open and its account enabled.
  std::optional<Session> session(std::string_view cookie) const;
  // Whether `token` is the session's request token (compared in constant time).
  static bool request_token_matches(const Session& session, std::string_view token);
  // Ends the session: its cookie opens nothing afterwards.
  void sign_out(std::string_view cookie);

  FamilyStanding standing(const Account& account, std::int64_t family_id) const;
  // The families the account sees; nothing for an administrator (every one).
  std::optional<std::set<std::int64_t>> visible_families(const Account& account) const;
  void set_owner(std::int64_t family_id, std::int64_t account_id);
  // Shares the family with the named account (a planner or an assistant);
  // not_found when there is no such enabled account.
  void share(std::int64_t family_id, const std::string& account_name);
  std::vector<std::string> shared_with(std::int64_t family_id) const;
  bool revision_exists(std::int64_t family_id, std::int64_t revision) const;

  void record(const std::string& account, std::string_view action, std::optional<std::int64_t> family_id,
              const std::string& detail);
  // Oldest first; one family's, or the firm's.
  std::vector<AuditEntry> audit(std::optional<std::int64_t> family_id = std::nullopt) const;

  // A new link to the revision for `days` days; its token is given once.
  std::pair<ClientLink, std::string> make_link(std::int64_t family_id, std::int64_t revision, int days,
                                               std::int64_t made_by);
  // The link of a token while it is neither expired nor revoked.
  std::optional<ClientLink> open_link(std::string_view token) const;
  std::vector<ClientLink> links(std::int64_t family_id) const;
  // not_found when the family has no such link.
  void revoke_link(std::int64_t family_id, std::int64_t link_id);

 private:
  pg::Connections& connections_;
};

}  // namespace zor::workspace
