/*
 * Carries out the account and audit commands on a firm's directory, which is reached through the
 * open store. An account command checks its words and role before it opens the workspace, and
 * reads a password only after the directory is found, so a mistaken command ends before anyone is
 * asked to type. Refusals are thrown as exceptions; a command that returns at all returns 0.
 */
#include "zorweb/accounts_command.h"

#include <termios.h>
#include <unistd.h>

#include <iostream>
#include <stdexcept>

#include "base/terminal_text.h"
#include "web/firm_gate.h"
#include "workspace/postgres_store.h"

namespace zor::zorweb {

namespace {

using workspace::FirmDirectory;

// The password, with the terminal's echo off while it is typed.
std::string read_password(const std::string& prompt) {
  std::string password;
  if (::isatty(STDIN_FILENO) != 1) {
    if (!std::getline(std::cin, password)) throw std::runtime_error("no password on standard input");
    // Input piped from a file with CRLF line ends would otherwise leave a carriage return as the
    // password's last character.
    if (!password.empty() && password.back() == '\r') password.pop_back();
    return password;
  }
  termios before{};
  ::tcgetattr(STDIN_FILENO, &before);
  termios quiet = before;
  // Only the echo bit is cleared, so the terminal's line editing, such as erasing a character,
  // still works.
  quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
  std::cerr << prompt << std::flush;
  ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
  // The outcome is kept rather than thrown on at once, because the echo must be restored first;
  // otherwise the user's shell would be left without it.
  const bool read = static_cast<bool>(std::getline(std::cin, password));
  ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &before);
  // The Enter that ended the password was not echoed, so the line is ended here.
  std::cerr << "\n";
  if (!read) throw std::runtime_error("no password typed");
  return password;
}

std::string new_password(const std::string& name) {
  const std::string password = read_password("Password for " + name + ": ");
  // Only a terminal is asked twice: piped input gives one line, and a second read would take the
  // next line or fail.
  if (::isatty(STDIN_FILENO) == 1 && read_password("The same again: ") != password) {
    throw std::runtime_error("the two passwords differ; nothing was changed");
  }
  if (password.size() < 10) throw std::runtime_error("a password has at least 10 characters");
  return password;
}

// The firm's accounts of the workspace, which must be a database.
std::unique_ptr<FirmDirectory> firm_of(const workspace::Store& store, const std::string& where) {
  auto directory = firm_directory_of(store);
  if (!directory) {
    throw std::runtime_error(where + ": accounts and the audit trail are kept in a firm's PostgreSQL workspace, "
                                     "not in a workspace file");
  }
  return directory;
}

}  // namespace

std::unique_ptr<FirmDirectory> firm_directory_of(const workspace::Store& store) {
  // The store's actual class decides, not its address; the cast gives null for any other kind of
  // store.
  const auto* database = dynamic_cast<const workspace::PostgresStore*>(&store);
  if (!database) return nullptr;
  return std::make_unique<FirmDirectory>(*database);
}

int account_command(const std::vector<std::string>& words, const std::optional<std::string>& role,
                    const std::string& where, std::ostream& out) {
  const std::string what = words.size() > 1 ? words[1] : "";
  const bool named = what == "add" || what == "disable" || what == "reset";
  // The count includes "account" itself: "account reset NAME" is three words and "account list"
  // two, so "account list NAME" is refused.
  if (!(named ? words.size() == 3 : what == "list" && words.size() == 2)) {
    throw std::invalid_argument("account takes add NAME --role R, list, disable NAME or reset NAME");
  }
  if (what == "add" && (!role || !workspace::role_named(*role))) {
    throw std::invalid_argument("account add needs --role administrator, planner or assistant");
  }
  // The store stays open while its directory uses its connections.
  const auto store = workspace::open_store(where);
  const auto directory = firm_of(*store, where);
  if (what == "list") {
    for (const workspace::Account& a : directory->accounts()) {
      out << terminal_text(a.name) << "\t" << role_name(a.role) << "\t" << (a.disabled ? "disabled" : "enabled")
          << "\t" << a.created_at << "\n";
    }
    return 0;
  }
  const std::string& name = words[2];
  if (what == "add") {
    // Arguments are evaluated before the call, so a password that is too short or typed
    // differently the second time throws before the directory is changed. The reset below relies
    // on the same order.
    const workspace::Account made = directory->add_account(name, *workspace::role_named(*role), new_password(name));
    out << "zorweb: account " << terminal_text(made.name) << " (" << role_name(made.role) << ") added\n";
  } else if (what == "disable") {
    directory->disable_account(name);
    out << "zorweb: account " << terminal_text(name) << " disabled; its sessions are ended\n";
  } else {
    directory->reset_password(name, new_password(name));
    out << "zorweb: the password of " << terminal_text(name) << " is reset; its sessions are ended\n";
  }
  return 0;
}

int audit_command(const std::string& where, std::ostream& out) {
  const auto store = workspace::open_store(where);
  const auto directory = firm_of(*store, where);
  out << web::audit_csv(directory->audit());
  return 0;
}

}  // namespace zor::zorweb
