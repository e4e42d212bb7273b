#pragma once

// zorweb handouts: every family's client report (or those named) from the
// workspace, each as OUT/NAME.pdf after the family's name, written in
// parallel by zorplan report's writer (zorplan/report_command.h).

#include <iosfwd>
#include <string>
#include <vector>

#include "web/web_server.h"
#include "workspace/workspace.h"
#include "zorplan/report_command.h"

namespace zor::zorweb {

// The family a command line names: its number, or its exact name when no
// other family has it.
workspace::Family find_family(const workspace::Store& workspace, const std::string& which);

// The family's name as a file name: the same text where it can be, with a
// folder separator, a control character or a leading dot as "_", cut at
// 120 bytes (at a character's start), "family" when nothing is left.
std::string file_name_of(const std::string& family_name);

// The file names (without ".pdf") of the `chosen` families' handouts: each
// family's name as a file name; a name that several of `all` the
// workspace's families make (letter case aside) gets the family's number,
// so that a family's handout has the same name whichever are chosen.
std::vector<std::string> handout_names(const std::vector<workspace::Family>& all,
                                       const std::vector<workspace::Family>& chosen);

// The handouts of the page's download as one zip (web::CompanionTools):
// written by zorplan report's writer into a folder of their own, then put
// into the zip under their names.
web::HandoutsZip handouts_zip(const std::vector<web::HandoutFamily>& chosen,
                              const std::vector<workspace::Family>& all, const CalendarDate& date, bool a4);

// What zorweb handouts is asked to write.
struct HandoutRequest {
  std::string workspace;              // the workspace's file or database address
  std::vector<std::string> families;  // numbers or names; none: every family
  std::string output;                 // the folder (made when missing)
  tools::ClientReportRun run;         // the date, paper, planner, firm, workers
};

// Writes the handouts, the last line on `out` counting them; a family that
// fails is named on `err`. Returns the number that failed, at most 125.
// Throws when the workspace or a chosen family cannot be found.
int write_handouts(const HandoutRequest& request, std::ostream& out, std::ostream& err);

}  // namespace zor::zorweb
