#pragma once

// The handouts' file names, the same for `zorweb handouts` (a folder of
// PDFs) and the page's download (one zip): each family's name as a file
// name, the names that several families make told apart by the family's
// number.

#include <string>
#include <vector>

#include "workspace/workspace.h"

namespace zor::web {

// The key two file names clash on: file systems that fold case treat
// "Lee" and "lee" as one file.
std::string handout_clash_key(std::string name);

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

}  // namespace zor::web
