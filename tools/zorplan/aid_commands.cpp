/*
 * Runs the aid and colleges commands: each gets its figures from app, renders them in the asked
 * format, and hands the text to written, which turns the state of the output stream into the exit
 * status.
 */
#include "zorplan/aid_commands.h"

#include <fstream>
#include <ostream>

#include "app/aid_cases.h"
#include "base/terminal_text.h"
#include "zorplan/plan_commands.h"

namespace zor::tools {

namespace {

int written(std::ostream& out, std::ostream& err, const std::string& text) {
  // Flushed before the test, since a full disk may show only when the buffer is written out.
  out << text << std::flush;
  if (!out) {
    err << "zorplan: cannot write to standard output\n";
    return 1;
  }
  return 0;
}

}  // namespace

int aid_command(const AidOptions& options, std::ostream& out, std::ostream& err) {
  std::ifstream in(options.isir, std::ios::binary);
  if (!in) {
    err << "zorplan: " << terminal_text(options.isir) << ": cannot be read\n";
    return 1;
  }
  try {
    // The whole answer is built before written is entered, so an AidFileError leaves nothing on
    // out.
    return written(out, err, app::student_aid(in, options.request).form(options.request.format));
  } catch (const app::AidFileError& e) {
    err << "zorplan: " << terminal_text(options.isir) << ":" << e.line() << ": " << terminal_text(e.what()) << "\n";
    return 1;
  }
}

int colleges_command(const CollegesOptions& options, std::ostream& out, std::ostream& err) {
  if (options.request.text.empty()) throw UsageError("colleges needs a part of a name, a city or a state");
  return written(out, err, app::colleges(options.request).form(options.request.format));
}

}  // namespace zor::tools
