// zorweb: the planning workbench's server, over a workspace of families.
//
//   zorweb [--workspace FILE] [--listen ADDR:PORT] [--token-file FILE] [--date YYYY-MM-DD]
//          [--risk-threads N] [--risk-threads-per-run N] [--risk-queue N]
//                                  serves the workbench until SIGINT/SIGTERM
//   zorweb import SOURCE [--workspace FILE] [--name NAME] [--notes TEXT] [--date D]
//                                  a family from a folder's record files or a TOML plan
//   zorweb export FAMILY DIR [--workspace FILE] [--date D]
//                                  a family's plan into DIR's record files and plan.toml
//   zorweb workspace copy FROM TO [--merge] [--owner ACCOUNT]
//                                  every family of one workspace into another
//   zorweb handouts [--workspace W] [--family ID|NAME ...] -o DIR ...
//                                  every family's client report (zorweb/handouts.h)
//   zorweb account add|list|disable|reset [NAME] [--role R] --workspace DB
//                                  a firm's accounts (zorweb/accounts_command.h)
//   zorweb audit --csv --workspace DB
//                                  the firm's audit trail

#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "app/client_report_case.h"
#include "app/family_texts.h"
#include "app/settings.h"
#include "base/run_error.h"
#include "base/terminal_text.h"
#include "common/tool_files.h"
#include "input/input_files.h"
#include "page_files.h"
#include "planfile/plan_document.h"
#include "platform/file_replacement.h"
#include "platform/plan_file_set.h"
#include "web/access_policy.h"
#include "web/api_error.h"
#include "web/api_plan.h"
#include "web/planning_gate.h"
#include "web/web_server.h"
#include "workspace/firm_directory.h"
#include "workspace/postgres_store.h"
#include "workspace/workspace.h"
#include "workspace/workspace_copy.h"
#include "recordfiles/plan_files.h"
#include "pages/page_renderer.h"
#include "zorweb/accounts_command.h"
#include "zorweb/handouts.h"

namespace {

namespace fs = std::filesystem;
using zor::web::ApiError;
using Workspace = zor::workspace::Store;
using zor::workspace::WorkspaceError;

constexpr const char* kUsage =
    "usage: zorweb [--workspace FILE] [--listen ADDR:PORT] [--token-file FILE] [--date D]\n"
    "              [--risk-threads N] [--risk-threads-per-run N] [--risk-queue N]\n"
    "       zorweb import SOURCE [--workspace FILE] [--name NAME] [--notes TEXT] [--date D]\n"
    "       zorweb export FAMILY DIR [--workspace FILE] [--date D]\n"
    "       zorweb workspace copy FROM TO [--merge] [--owner ACCOUNT]\n"
    "       zorweb handouts [--workspace W] [--family ID|NAME ...] -o DIR [--date D]\n"
    "                       [--jobs N] [--paper letter|a4] [--planner NAME] [--firm NAME]\n"
    "       zorweb account add NAME --role administrator|planner|assistant --workspace DB\n"
    "       zorweb account list|disable NAME|reset NAME --workspace DB\n"
    "       zorweb audit --csv --workspace DB\n"
    "\n"
    "  (no command)  serves the workbench on ADDR:PORT (default: 127.0.0.1 on a\n"
    "                free port) and prints the address to open; stops on SIGINT\n"
    "                or SIGTERM. Every API request carries the token printed in\n"
    "                that address (or read from --token-file)\n"
    "  import        adds a family from SOURCE: a folder holding zor.mst,\n"
    "                children.zor and funding.zor, or a TOML plan file\n"
    "  export        writes the plan of FAMILY (its number or its name) into\n"
    "                DIR's zor.mst, children.zor and funding.zor, keeping the\n"
    "                bytes of existing files that the plan does not set, and\n"
    "                into DIR/plan.toml\n"
    "  workspace copy  copies every family of workspace FROM, with every\n"
    "                revision, into workspace TO in one transaction, then\n"
    "                reads TO back and compares; TO must hold no family\n"
    "                unless --merge is given (the families are then added\n"
    "                under TO's next numbers); into a firm's database, --owner\n"
    "                gives every family copied to that account. Between two\n"
    "                firm databases each family's owner, sharing (by account\n"
    "                name) and audit trail go with it; a firm's accounts and\n"
    "                client links are not copied\n"
    "  handouts      writes every family's client report (or each --family's)\n"
    "                into DIR as NAME.pdf after the family's name (NAME-ID.pdf\n"
    "                when families' names make one file name), on --jobs\n"
    "                workers (default: one per core); the exit status is the\n"
    "                number of handouts that failed\n"
    "  account       a firm's accounts in its PostgreSQL workspace: add one\n"
    "                (the password is read from the terminal without echo, or\n"
    "                as one line from standard input), list them, disable one\n"
    "                or reset its password (both end its sessions). Once the\n"
    "                database has an account, zorweb serves it to signed-in\n"
    "                accounts only, in place of the token\n"
    "  audit         writes the firm's audit trail as CSV\n"
    "\n"
    "A workspace is a SQLite file or, given as postgresql://... or a libpq\n"
    "connection string (host=... dbname=...), a PostgreSQL database that\n"
    "several zorweb servers may share.\n"
    "\n"
    "The workspace is $XDG_DATA_HOME/zorweb/workspace.sqlite (by default\n"
    "~/.local/share/zorweb/workspace.sqlite) unless --workspace is given; a new\n"
    "one starts with the sample family. --date YYYY-MM-DD is the date taken as\n"
    "today (the report's current year; a child given by age); by default the\n"
    "local date.\n"
    "\n"
    "Risk simulations take at most --risk-threads threads in all (by default half\n"
    "the cores), up to --risk-threads-per-run each (default 4, fewer when others\n"
    "wait); at most --risk-queue requests (default 64) wait for their turn, none\n"
    "longer than 5 s. A risk request beyond that is answered 503 with\n"
    "Retry-After.\n";

// A mistake in the command line: main() answers it with the usage text and exit status 2, where
// other failures give 1.
struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct Arguments {
  std::vector<std::string> positional;
  std::optional<std::string> workspace;
  std::optional<std::string> listen;
  std::optional<std::string> token_file;
  std::optional<std::string> name;
  std::optional<std::string> notes;
  std::optional<zor::CalendarDate> date;
  std::optional<int> risk_threads;
  std::optional<int> risk_threads_per_run;
  std::optional<int> risk_queue;
  bool merge = false;
  std::optional<std::string> owner;
  // handouts
  std::vector<std::string> families;
  std::optional<std::string> output;
  std::optional<std::string> jobs;
  std::optional<std::string> paper;
  std::optional<std::string> planner;
  std::optional<std::string> firm;
  // account, audit
  std::optional<std::string> role;
  bool csv = false;
};

// A setting read by the application layer's reader, its refusal said as
// zorweb's command line says it: "--jobs needs a whole number from 1 to 256,
// not \"0\"".
template <class Read>
auto option_value(const std::string& option, Read read) {
  try {
    return read();
  } catch (const zor::app::SettingError& e) {
    throw UsageError(option + " needs " + e.reason());
  }
}

int whole_option(const std::string& option, const std::string& text, int lowest, int highest) {
  return option_value(option, [&] { return static_cast<int>(zor::app::whole_setting(option, text, lowest, highest)); });
}

Arguments parse_arguments(int argc, char** argv) {
  Arguments out;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    std::optional<std::string> inline_value;
    if (arg.starts_with("--") && arg.find('=') != std::string::npos) {
      inline_value = arg.substr(arg.find('=') + 1);
      arg = arg.substr(0, arg.find('='));
    }
    auto value = [&]() -> std::string {
      if (inline_value) return *inline_value;
      if (i + 1 >= argc) throw UsageError(arg + " needs a value");
      return argv[++i];
    };
    if (arg == "--workspace") {
      out.workspace = value();
    } else if (arg == "--listen") {
      out.listen = value();
    } else if (arg == "--token-file") {
      out.token_file = value();
    } else if (arg == "--date") {
      const std::string text = value();
      out.date = option_value(arg, [&] { return zor::app::date_setting(text); });
    } else if (arg == "--risk-threads") {
      out.risk_threads = whole_option(arg, value(), 1, 256);
    } else if (arg == "--risk-threads-per-run") {
      out.risk_threads_per_run = whole_option(arg, value(), 1, 64);
    } else if (arg == "--risk-queue") {
      out.risk_queue = whole_option(arg, value(), 0, 1000);
    } else if (arg == "--name") {
      out.name = value();
    } else if (arg == "--notes") {
      out.notes = value();
    } else if (arg == "--family") {
      out.families.push_back(value());
    } else if (arg == "-o" || arg == "--output") {
      out.output = value();
    } else if (arg == "--jobs") {
      out.jobs = value();
    } else if (arg == "--paper") {
      out.paper = value();
    } else if (arg == "--planner") {
      out.planner = value();
    } else if (arg == "--firm") {
      out.firm = value();
    } else if (arg == "--role") {
      out.role = value();
    } else if (arg == "--csv") {
      out.csv = true;
    } else if (arg == "--merge") {
      out.merge = true;
    } else if (arg == "--owner") {
      out.owner = value();
    } else if (arg == "--help") {
      std::cout << kUsage;
      std::exit(0);
    } else if (arg == "--version") {
      std::cout << "zorweb 0.1.0\n";
      std::exit(0);
    } else if (arg.size() > 1 && arg[0] == '-') {
      throw UsageError("unknown option " + arg);
    } else {
      out.positional.push_back(arg);
    }
  }
  return out;
}

// The planner's own data, not configuration or cache: the per-user data
// folder of the XDG base directories, which is what Linux desktop users and
// their backups expect. The folder is made readable by its owner only.
fs::path default_workspace() {
  fs::path base;
  // The XDG rules say that a relative path in this variable is to be ignored, so it falls back to
  // HOME just as an unset or empty one does.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg && fs::path(xdg).is_absolute()) {
    base = xdg;
  } else if (const char* home = std::getenv("HOME"); home && *home) {
    base = fs::path(home) / ".local" / "share";
  } else {
    throw std::runtime_error("neither XDG_DATA_HOME nor HOME is set; give --workspace FILE");
  }
  const fs::path folder = base / "zorweb";
  // Creates the missing parent folders too and accepts a folder that is already there.
  fs::create_directories(folder);
  ::chmod(folder.c_str(), 0700);
  return folder / "workspace.sqlite";
}

std::string workspace_path(const Arguments& args) {
  return args.workspace ? *args.workspace : default_workspace().string();
}

// Splits ADDR:PORT at the last colon, because an IPv6 address has colons of its own: "[::1]:8080"
// gives the host "::1" without its brackets and the port 8080. An empty host or port is a usage
// error.
std::pair<std::string, int> parse_listen(const std::string& text) {
  const std::size_t colon = text.rfind(':');
  if (colon == std::string::npos || colon + 1 == text.size()) throw UsageError("--listen takes ADDR:PORT");
  std::string host = text.substr(0, colon);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  if (host.empty()) throw UsageError("--listen takes ADDR:PORT");
  // Stays -1, which the range check below refuses, when the text is no number or too large for
  // stoi, which throws in both cases.
  int port = -1;
  try {
    std::size_t used = 0;
    port = std::stoi(text.substr(colon + 1), &used);
    if (used != text.size() - colon - 1) port = -1;
  } catch (const std::exception&) {
  }
  if (port < 0 || port > 65535) throw UsageError("--listen: the port is a number from 0 to 65535");
  // Port 0 is allowed; the system then picks a free port, and serve() prints the one that bind()
  // returns.
  return {host, port};
}

std::string read_token_file(const std::string& path) {
  // The token opens every family's finances: a file that other users can
  // read gives it to them.
  struct stat file {};
  if (::stat(path.c_str(), &file) == 0 && (file.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
    std::cerr << "zorweb: warning: " << zor::terminal_text(path)
              << " can be read by other users of this machine, and so can the token; chmod 600 it\n";
  }
  std::ifstream in(path);
  std::string token;
  if (!in || !std::getline(in, token)) throw std::runtime_error(path + ": cannot read the token");
  while (!token.empty() && (token.back() == '\r' || token.back() == ' ')) token.pop_back();
  if (token.size() < 16) throw std::runtime_error(path + ": a token has at least 16 characters");
  for (unsigned char c : token) {
    if (!std::isalnum(c) && c != '-' && c != '_' && c != '.' && c != '~') {
      throw std::runtime_error(path + ": a token holds letters, digits and - _ . ~ only");
    }
  }
  return token;
}

// The date taken as today: the report's current year, and the date that
// resolves a child given by age.
zor::CalendarDate today(const Arguments& args) {
  if (args.date) return *args.date;
  return zor::app::today();
}

// A regular file, never read through a symbolic link, up to the size of an
// upload.
std::string file_text(const fs::path& path) {
  return zor::tools::regular_file_bytes(path.string(), zor::web::kMaxBodyBytes);
}

// --- serve ------------------------------------------------------------------

void set_risk_options(const Arguments& args, zor::web::RiskOptions& risk) {
  if (args.risk_threads) risk.threads = *args.risk_threads;
  if (args.risk_threads_per_run) risk.threads_per_run = *args.risk_threads_per_run;
  if (args.risk_queue) risk.waiting = *args.risk_queue;
}

// The server keeps up to 1,000 connections open (the edge's cap), more
// than the usual soft limit of 1,024 descriptors leaves room for: the limit
// is raised towards the hard one.
void allow_connections() {
  rlimit files{};
  if (::getrlimit(RLIMIT_NOFILE, &files) != 0) return;
  const rlim_t wanted = 4096;
  if (files.rlim_cur >= wanted) return;
  files.rlim_cur = files.rlim_max == RLIM_INFINITY ? wanted : std::min(wanted, files.rlim_max);
  ::setrlimit(RLIMIT_NOFILE, &files);
}

int serve(const Arguments& args) {
  if (!args.positional.empty()) throw UsageError("unknown command " + args.positional[0]);
  allow_connections();
  zor::web::ServerOptions options;
  set_risk_options(args, options.risk);
  if (args.listen) std::tie(options.host, options.port) = parse_listen(*args.listen);
  options.token = args.token_file ? read_token_file(*args.token_file) : zor::web::new_token();
  options.files = zor::webpage::page_files();
  if (args.date) options.today = [date = *args.date] { return date; };

  // SIGINT and SIGTERM are taken by one thread that stops the server; every
  // other thread (the server's workers among them) has them blocked.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  const auto store = zor::workspace::open_store(workspace_path(args));
  Workspace& workspace = *store;
  if (workspace.created()) {
    workspace.create_family("Sample family", "The made-up family of the sample plan.",
                            zor::web::plan_json_of(zor::sample_document(today(args))).dump(), "created");
  }
  // A firm's database with accounts is served to its signed-in accounts.
  const auto firm = zor::zorweb::firm_directory_of(workspace);
  if (firm && firm->has_accounts()) options.firm = firm.get();

  zor::web::WebServer server(workspace, options);
  const int port = server.bind();
  std::thread stopper([&server, stop_signals] {
    int signal = 0;
    sigwait(&stop_signals, &signal);
    server.stop();
  });

  const bool loopback = zor::web::is_loopback_address(options.host) || options.host == "localhost";
  std::cout << "zorweb: workspace " << zor::terminal_text(workspace.where()) << "\n"
            << "zorweb: listening on " << (options.host.find(':') != std::string::npos ? "[" + options.host + "]"
                                                                                     : options.host)
            << ":" << port << "\n";
  if (options.firm) {
    std::cout << "zorweb: the firm's accounts sign in (zorweb account list)\n";
  } else if (!loopback) {
    std::cout << "zorweb: reachable from other machines over plain HTTP; keep the token to those who may use it\n";
  }
  const zor::web::RiskOptions risk = server.risk_options();
  std::cout << "zorweb: risk simulations: " << risk.threads << " thread" << (risk.threads == 1 ? "" : "s")
            << " in all, up to " << risk.threads_per_run << " a run; " << risk.waiting << " more may wait\n";
  std::cout << "Open " << server.url_to_open() << "\n" << std::flush;

  server.run();
  // run() also ends when the server fails; the signal thread is then woken
  // by a signal of our own.
  pthread_kill(stopper.native_handle(), SIGTERM);
  stopper.join();
  zor::tools::release_font_caches();
  std::cout << "zorweb: stopped\n" << std::flush;
  return 0;
}

// The end of the program once its server has stopped and its workspace is
// closed: a plan's work past its deadline may still run, on copies of its
// own, and is left unfinished without the static data being destroyed
// under it.
int ended(int status) {
  if (zor::web::planning_works_running().load() > 0) {
    std::cout.flush();
    std::cerr.flush();
    std::_Exit(status);
  }
  return status;
}

// --- import and export ------------------------------------------------------

// The workspace keeps an imported family's record files whole (the bytes the
// plan does not set are the main program's), up to the size of an upload.
constexpr std::size_t kMostRecordFileBytes = zor::web::kMaxBodyBytes;

// The folder's three files as they are, read under the folder's lock (after
// an interrupted write of them is undone). A missing file reads as empty.
zor::PlanFiles whole_record_files(const fs::path& folder, bool* found) {
  const std::vector<std::string> names = {zor::kMasterFileName, zor::kChildrenFileName, zor::kFundingFileName};
  const zor::PlanFileSet set(folder.string(), names, zor::PlanFileSet::Access::copy);
  std::string bytes[3];
  *found = false;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (set.kind(i) == zor::PlanFileSet::Kind::missing) continue;
    *found = true;
    if (set.length(i) > kMostRecordFileBytes) {
      throw std::runtime_error((folder / names[i]).string() + ": longer than " + std::to_string(kMostRecordFileBytes) +
                               " bytes, more than a family of the workspace keeps");
    }
    bytes[i] = set.read_start(i, kMostRecordFileBytes);
  }
  return zor::PlanFiles{bytes[0], bytes[1], bytes[2]};
}

// The plan's warnings, as zorplan write prints them.
void print_warnings(const std::vector<zor::planning::PlanCheck>& checks) {
  for (const auto& check : checks) std::cerr << "zorweb: warning: " << zor::terminal_text(check.message) << "\n";
}

// The plan's [client] family_name, empty when it has none.
std::string plan_family_name(const zor::web::PlanJson& document) {
  const auto client = document.find("client");
  if (client == document.end() || !client->is_object()) return "";
  const auto name = client->find("family_name");
  return name != client->end() && name->is_string() ? name->get<std::string>() : "";
}

int import_family(const Arguments& args) {
  if (args.positional.size() != 2) throw UsageError("import takes one SOURCE");
  const fs::path source = args.positional[1];
  const auto store = zor::workspace::open_store(workspace_path(args));
  Workspace& workspace = *store;
  zor::web::PlanJson document;
  std::optional<zor::workspace::RecordFiles> record_files;
  std::string name;
  if (fs::is_directory(source)) {
    bool found = false;
    const zor::PlanFiles files = whole_record_files(source, &found);
    if (!found) {
      throw std::runtime_error(source.string() + ": holds none of " + zor::kMasterFileName + ", " +
                               zor::kChildrenFileName + ", " + zor::kFundingFileName);
    }
    try {
      document = zor::web::plan_json_of(zor::document_of(zor::recordfiles::readable_plan(files)));
    } catch (const zor::RunError& e) {
      throw std::runtime_error(source.string() + ": " + e.what());
    } catch (const zor::PlanError& e) {
      throw std::runtime_error(source.string() + ": " + e.what());
    }
    record_files = zor::workspace::RecordFiles{files.master, files.children, files.funding};
    name = fs::absolute(source).lexically_normal().filename().string();
    if (name.empty()) name = fs::absolute(source).lexically_normal().parent_path().filename().string();
  } else {
    document = zor::web::plan_json_of_toml(file_text(source), source.string());
    name = source.stem().string();
  }
  print_warnings(zor::web::checked_document(document, today(args), source.string()).checked.checks);
  // The name: --name, else the plan's own [client] family_name (as zorweb
  // export writes it), else the folder's or file's name. The name and notes
  // are read as the server reads them (blanks around the name dropped, at
  // most 100 characters, text the record files' code page has). A
  // family_name the workspace cannot keep (the cover takes any UTF-8) leaves
  // the file's name; a folder's or file's own name may be in another
  // encoding, and then --name gives the family's.
  std::string notes;
  try {
    if (args.notes) notes = zor::app::family_notes_setting(*args.notes);
    if (args.name) name = zor::app::family_name_setting(*args.name);
  } catch (const zor::app::SettingError& e) {
    throw std::runtime_error("--" + e.setting() + ": " + e.reason());
  }
  if (const std::string from_plan = plan_family_name(document); !from_plan.empty() && !args.name) {
    try {
      name = zor::app::family_name_setting(from_plan);
    } catch (const zor::app::SettingError& e) {
      std::cerr << "zorweb: warning: the plan's family_name cannot name a family of the workspace ("
                << zor::terminal_text(e.reason()) << "); named " << zor::terminal_text(name)
                << " after the file; give another with --name\n";
    }
  }
  if (name.find_first_not_of(' ') == std::string::npos) name = "Imported family";
  if (!args.name) {
    try {
      name = zor::app::family_name_setting(name);
    } catch (const zor::app::SettingError& e) {
      throw std::runtime_error("the name \"" + name + "\" (from " + source.string() + "; give another with --name): " +
                               e.reason());
    }
  }

  // The same plan imported twice is most often a mistake; it is imported
  // all the same (the planner may mean a copy to change).
  for (const auto& existing : workspace.list_families()) {
    if (zor::web::same_plan(zor::web::PlanJson::parse(workspace.current_plan(existing.id).document), document)) {
      std::cerr << "zorweb: warning: the plan is the same as that of family " << existing.id << " ("
                << zor::terminal_text(existing.name) << "); imported as a new family all the same\n";
    }
  }
  const auto family =
      workspace.create_family(name, notes, document.dump(), "imported", record_files);
  std::cout << "zorweb: imported " << zor::terminal_text(source.string()) << " as family " << family.id << " ("
            << zor::terminal_text(family.name) << ")\n";
  return 0;
}

using zor::zorweb::find_family;

int export_family(const Arguments& args) {
  if (args.positional.size() != 3) throw UsageError("export takes FAMILY and DIR");
  const fs::path folder = args.positional[2];
  const auto store = zor::workspace::open_store(workspace_path(args));
  const Workspace& workspace = *store;
  const auto family = find_family(workspace, args.positional[1]);
  const auto revision = workspace.current_plan(family.id);

  // The unused bytes kept are those of the folder's files when it has them,
  // else those of the files the family was imported from. The three files
  // are replaced as one set under the folder's lock, as zorplan writes them;
  // what follows the part a plan can set is copied from the old file.
  fs::create_directories(folder);
  const std::vector<std::string> names = {zor::kMasterFileName, zor::kChildrenFileName, zor::kFundingFileName};
  zor::PlanFileSet set(folder.string(), names, zor::PlanFileSet::Access::replace);
  bool found = false;
  for (std::size_t i = 0; i < names.size(); ++i) found = found || set.kind(i) != zor::PlanFileSet::Kind::missing;
  zor::PlanFiles existing;
  if (found) {
    existing.master = set.read_start(0, static_cast<std::size_t>(zor::kMasterRecordLength));
    existing.children = set.read_start(1, static_cast<std::size_t>(zor::kMaxChildren) * zor::kChildRecordLength);
    existing.funding = set.read_start(2, static_cast<std::size_t>(zor::kMaxChildren) * zor::kFundingRecordLength);
  } else if (const auto imported = workspace.record_files(family.id)) {
    existing = zor::PlanFiles{imported->master, imported->children, imported->funding};
  }
  const bool keep = found || workspace.record_files(family.id).has_value();
  const zor::web::CheckedDocument plan =
      zor::web::checked_document(zor::web::PlanJson::parse(revision.document), today(args));
  print_warnings(plan.checked.checks);
  const zor::PlanFiles files = zor::encode_plan(plan.checked.plan, keep ? &existing : nullptr);
  const auto tail = [&](const std::string& old) -> std::optional<std::uint64_t> {
    if (!found) return std::nullopt;
    return old.size();
  };
  set.replace({{files.master, tail(existing.master)}, {files.children, std::nullopt}, {files.funding, tail(existing.funding)}});
  // The plan as the planner wrote it: a child given by age keeps its age.
  // It carries the family's name, which an import takes back.
  zor::PlanDocument document = plan.document;
  document.client.family_name = family.name;
  zor::replace_file((folder / "plan.toml").string(), zor::write_plan_document(document));
  std::cout << "zorweb: exported family " << family.id << " (" << zor::terminal_text(family.name) << "), revision "
            << revision.number << ", to " << zor::terminal_text(folder.string()) << "\n";
  return 0;
}

// --- copying a workspace ----------------------------------------------------

int copy_workspace(const Arguments& args) {
  if (args.positional.size() != 4 || args.positional[1] != "copy") throw UsageError("workspace takes copy FROM TO");
  // A workspace file to copy from must be there (opening one makes it).
  if (!zor::workspace::is_database_address(args.positional[2]) && !fs::exists(args.positional[2])) {
    throw std::runtime_error(args.positional[2] + ": there is no such workspace file");
  }
  const auto from = zor::workspace::open_store(args.positional[2]);
  const auto to = zor::workspace::open_store(args.positional[3]);
  // The account that owns the families copied, with the copy.
  std::optional<zor::workspace::AuthorScope> owner;
  if (args.owner) {
    const auto* database = dynamic_cast<const zor::workspace::PostgresStore*>(to.get());
    if (!database || !zor::workspace::FirmDirectory::kept_in(*database)) {
      throw std::runtime_error(to->where() + ": --owner names an account of a firm's database, and this holds none");
    }
    const auto account = zor::workspace::FirmDirectory(*database).account_named(*args.owner);
    if (!account) throw std::runtime_error(to->where() + ": there is no enabled account " + *args.owner);
    owner.emplace(zor::workspace::ChangeAuthor{account->id, account->name});
  }
  const zor::workspace::CopyCounts counts = zor::workspace::copy_workspace(*from, *to, args.merge);
  std::cout << "zorweb: copied " << counts.families << " families (" << counts.record_files
            << " with record files), " << counts.revisions << " revisions, from "
            << zor::terminal_text(from->where()) << " to " << zor::terminal_text(to->where()) << "\n"
            << "zorweb: read back: " << counts.families_checked << " families and " << counts.revisions_checked
            << " revisions the same, byte for byte\n";
  if (counts.source_has_standing && counts.target_keeps_standing) {
    std::cout << "zorweb: carried: " << counts.owners << " owners, " << counts.shares << " shares, "
              << counts.trail_entries << " entries of the audit trail, read back the same";
    if (counts.owners_left + counts.shares_left > 0) {
      std::cout << "; left out: " << counts.owners_left << " owners and " << counts.shares_left
                << " shares (no such account in " << zor::terminal_text(to->where())
                << (owner ? ", or --owner given" : "") << ")";
    }
    std::cout << "\nzorweb: not copied: the firm's accounts and client links\n";
  } else if (counts.source_has_standing) {
    std::cout << "zorweb: not copied: the firm's accounts, owners, sharing, client links and audit trail of "
              << zor::terminal_text(from->where()) << " (" << zor::terminal_text(to->where())
              << " keeps none)\n";
  }
  const auto* target = dynamic_cast<const zor::workspace::PostgresStore*>(to.get());
  if (!owner && target && zor::workspace::FirmDirectory::kept_in(*target)) {
    std::cout << "zorweb: the families copied have no owner: an administrator sees them and may share them"
                 " (--owner ACCOUNT gives them one)\n";
  }
  return 0;
}

// --- handouts ---------------------------------------------------------------

int write_handouts(const Arguments& args) {
  if (args.positional.size() != 1) throw UsageError("handouts takes no " + args.positional[1]);
  if (!args.output) throw UsageError("handouts needs -o DIR");
  zor::zorweb::HandoutRequest request;
  request.workspace = workspace_path(args);
  request.families = args.families;
  request.output = *args.output;
  // The client report's settings, read as zorplan report reads them.
  zor::app::NamedSettings settings;
  if (args.planner) settings.set("planner", *args.planner);
  if (args.firm) settings.set("firm", *args.firm);
  if (args.paper) settings.set("paper", *args.paper);
  if (args.jobs) settings.set("jobs", *args.jobs);
  try {
    request.run.request = zor::app::client_report_request(settings, today(args));
  } catch (const zor::app::SettingError& e) {
    throw UsageError("--" + e.setting() + " needs " + e.reason());
  }
  return zor::zorweb::write_handouts(request, std::cout, std::cerr);
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const Arguments args = parse_arguments(argc, argv);
    if (!args.positional.empty() && args.positional[0] == "import") return import_family(args);
    if (!args.positional.empty() && args.positional[0] == "export") return export_family(args);
    if (!args.positional.empty() && args.positional[0] == "workspace") return copy_workspace(args);
    if (!args.positional.empty() && args.positional[0] == "handouts") return write_handouts(args);
    if (!args.positional.empty() && args.positional[0] == "account") {
      return zor::zorweb::account_command(args.positional, args.role, workspace_path(args), std::cout);
    }
    if (!args.positional.empty() && args.positional[0] == "audit") {
      if (!args.csv || args.positional.size() != 1) throw UsageError("audit takes --csv");
      return zor::zorweb::audit_command(workspace_path(args), std::cout);
    }
    return ended(serve(args));
  } catch (const UsageError& e) {
    std::cerr << "zorweb: " << zor::terminal_text(e.what()) << "\n" << kUsage;
    return 2;
  } catch (const ApiError& e) {
    std::cerr << "zorweb: " << zor::terminal_text((e.field().empty() ? "" : e.field() + ": ") + e.reason()) << "\n";
    return 1;
  } catch (const std::exception& e) {
    std::cerr << "zorweb: " << zor::terminal_text(e.what()) << "\n";
    return 1;
  }
}
