#pragma once

// zorweb account and zorweb audit: a firm's accounts and its audit trail on
// the command line, for the administrator of its PostgreSQL workspace.
//
//   zorweb account add NAME --role administrator|planner|assistant
//   zorweb account list
//   zorweb account disable NAME
//   zorweb account reset NAME
//   zorweb audit --csv
//
// A password is read from the terminal with its echo off (asked twice), or
// as one line of standard input when that is no terminal; never from an
// argument, which other users of the machine could see.

#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "workspace/firm_directory.h"
#include "workspace/workspace.h"

namespace zor::zorweb {

// The firm's accounts of a PostgreSQL workspace; nothing for a workspace file.
std::unique_ptr<workspace::FirmDirectory> firm_directory_of(const workspace::Store& store);

// `words` from "account" on; the exit status. Throws std::invalid_argument
// for words it does not take, std::runtime_error when the workspace is a file.
int account_command(const std::vector<std::string>& words, const std::optional<std::string>& role,
                    const std::string& workspace, std::ostream& out);
int audit_command(const std::string& workspace, std::ostream& out);

}  // namespace zor::zorweb
