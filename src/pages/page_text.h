#pragma once

// The printed pages as text, as the workbench shows them: one character
// for every cell, so that the columns stay where the printer put them.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "pages/printed_pages.h"

namespace zor::tools {

// A page as UTF-8 text:
// - a cell struck several times shows the first character struck that is
//   not an underscore: the line's own text, not what was struck over it
//   (the same letter again for bold) nor its underline, whichever came
//   first; an underscore only when the cell holds nothing else;
// - a cell nothing struck is a blank; lines are joined with "\n", without
//   their trailing blanks;
// - every line the paper moved past is a line, struck or not (a page whose
//   last line ended in a line feed ends in "\n");
// - bytes 128 to 255 are code page 437 characters.
std::string page_text(const PrintedPage& page);

// The pages of a whole stream on sheets of `lines_per_page` lines (the
// printer's rules: printed_pages.h), each as page_text gives it.
std::vector<std::string> page_texts(std::string_view stream, std::size_t lines_per_page);

}  // namespace zor::tools
