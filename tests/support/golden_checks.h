#pragma once

// Checks that anchor on what they are about, for a golden run that is about
// one behaviour: instead of the whole printer stream, a list of lines the
// stream must hold, in order (the way FileCheck's CHECK-LABEL works). One
// check a line of the checks text; "#" starts a comment line; in a pattern
// "·" stands for a blank, and a pattern matches a printer line that holds
// it (a page's form feed at the start of a line is not part of the line):
//
//   CHECK-LABEL: p   the next line holding p starts a block; the checks
//                    after it look only up to the next label's line
//   CHECK: p         a later line of the block holds p
//   CHECK-NEXT: p    the line right after the last matched one holds p
//   CHECK-NOT: p     no line between the last match and the next match (or
//                    the end of the block) holds p
//   CHECK-LINE: p    the line right after the last matched one is p, whole

#include <string>

namespace zortest {

// Empty when the printer bytes pass every check; otherwise what failed, with
// the printer line numbers around it.
std::string check_printer_lines(const std::string& checks, const std::string& printer_bytes);

}  // namespace zortest
