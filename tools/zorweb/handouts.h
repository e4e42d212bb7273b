#pragma once

// zorweb handouts: every family's client report (or those named) from the
// workspace, each as OUT/NAME.pdf after the family's name, written in
// parallel by zorplan report's writer (zorplan/report_command.h).

#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "workspace/workspace.h"

namespace zor::zorweb {

// The family a command line names: its number, or its exact name when no
// other family has it.
workspace::Family find_family(const workspace::Store& workspace, const std::string& which);

// The family's name as a file name: the same text where it can be, with a
// folder separator, a control character or a leading dot as "_", cut at
// 120 bytes (at a character's start), "family" when nothing is left.
std::string file_name_of(const std::string& family_name);

// zorweb handouts [--workspace W] [--family ID|NAME ...] -o DIR [--date D]
//                 [--jobs N] [--paper letter|a4] [--planner NAME] [--firm NAME]
// (arguments after "handouts"). Exit status: the number of handouts that
// failed, at most 125; 2 for a bad command line.
int handouts_command(const std::vector<std::string>& arguments,
                     const std::function<std::string()>& default_workspace, std::ostream& out, std::ostream& err);

}  // namespace zor::zorweb
