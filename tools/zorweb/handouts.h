#pragma once

// zorweb handouts: every family's client report (or those named) from the
// workspace, each as OUT/NAME.pdf after the family's name (web/handout_files.h), written in
// parallel by the client report's writer (app/client_report_case.h).

#include <iosfwd>
#include <string>
#include <vector>

#include "app/client_report_case.h"
#include "workspace/workspace.h"

namespace zor::zorweb {

// The family a command line names: its number, or its exact name when no
// other family has it.
workspace::Family find_family(const workspace::Store& workspace, const std::string& which);

// What zorweb handouts is asked to write.
struct HandoutRequest {
  std::string workspace;              // the workspace's file or database address
  std::vector<std::string> families;  // numbers or names; none: every family
  std::string output;                 // the folder (made when missing)
  app::ClientReportRun run;           // the date, paper, planner, firm, workers
};

// Writes the handouts, the last line on `out` counting them; a family that
// fails is named on `err`. Returns the number that failed, at most 125.
// Throws when the workspace or a chosen family cannot be found.
int write_handouts(const HandoutRequest& request, std::ostream& out, std::ostream& err);

}  // namespace zor::zorweb
