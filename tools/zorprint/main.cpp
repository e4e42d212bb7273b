// zorprint: renders the report program's printer stream as PDF pages.
//
//   zorprint [IN] -o OUT.pdf [--paper letter|a4] [--png DIR] [--dpi N]
//
// IN is the printer file (standard input when left out or "-"). Every form
// feed ends a page; see printed_pages.h for what each byte does.

#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/terminal_text.h"
#include "common/tool_files.h"
#include "pages/page_renderer.h"
#include "pages/printed_pages.h"
#include "platform/file_replacement.h"
#include "platform/standard_descriptors.h"

namespace {

constexpr const char* kUsage =
    "usage: zorprint [IN] -o OUT.pdf [--paper letter|a4] [--png DIR] [--dpi N]\n"
    "Renders a printer stream (standard input when IN is left out or \"-\") as\n"
    "PDF pages: one page per form feed, 80 columns at 10 characters per inch,\n"
    "6 lines per inch; a page longer than the sheet goes on to the next sheet.\n"
    "  -o OUT.pdf        the PDF file to write\n"
    "  --paper NAME      letter (the default) or a4\n"
    "  --png DIR         also write one PNG per page into the folder DIR\n"
    "                    (page-001.png, ...)\n"
    "  --dpi N           resolution of the PNG pages (default 100)\n";

struct Options {
  std::string input = "-";
  std::string output;
  zor::tools::Paper paper = zor::tools::kLetter;
  std::string png_directory;
  double dpi = 100;
};

struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

Options parse_options(const std::vector<std::string>& args) {
  Options options;
  bool have_input = false;
  bool help = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    auto value = [&]() -> const std::string& {
      if (i + 1 >= args.size()) throw UsageError(arg + " needs a value");
      return args[++i];
    };
    if (arg == "-o" || arg == "--output") {
      options.output = value();
    } else if (arg == "--paper") {
      const std::string& name = value();
      const zor::tools::Paper* paper = zor::tools::paper_named(name);
      if (!paper) throw UsageError("unknown paper \"" + name + "\" (letter or a4)");
      options.paper = *paper;
    } else if (arg == "--png") {
      options.png_directory = value();
    } else if (arg == "--dpi") {
      const std::string& text = value();
      char* end = nullptr;
      options.dpi = std::strtod(text.c_str(), &end);
      if (end == text.c_str() || *end != '\0' || !(options.dpi >= 10 && options.dpi <= 1200)) {
        throw UsageError("--dpi needs a number from 10 to 1200");
      }
    } else if (arg == "-h" || arg == "--help") {
      help = true;
    } else if (arg.size() > 1 && arg[0] == '-') {
      throw UsageError("unknown option " + arg);
    } else if (!have_input) {
      options.input = arg;
      have_input = true;
    } else {
      throw UsageError("more than one input file");
    }
  }
  if (help) {
    zor::tools::write_standard_output(kUsage);
    std::exit(0);
  }
  if (options.output.empty()) throw UsageError("-o OUT.pdf is missing");
  return options;
}

// The PDF writer keeps a few dozen bytes for every page until the end (the
// document's page list): the number of pages is bounded so that its memory
// is, whatever the stream. A report of the largest plan makes some 5,000.
constexpr std::size_t kMostPages = 500000;

// Reads the stream piece by piece and renders every page as the printer
// hands it on: the memory of one page, whatever the stream's length.
void print(const Options& options) {
  // Everything that can be checked is checked before anything is written:
  // the PNG folder, the input, the PDF's place.
  if (!options.png_directory.empty()) zor::tools::check_png_folder(options.png_directory);
  zor::tools::InputFile input(options.input);
  // Written beside its place and renamed at the end, so that a failed run
  // leaves no half-written PDF behind and an older one untouched.
  zor::FileReplacement pdf_file(options.output);
  zor::tools::PdfPages pdf(options.paper, pdf_file);
  std::optional<zor::tools::PngPages> png;
  if (!options.png_directory.empty()) png.emplace(options.paper, options.dpi, options.png_directory);

  std::size_t pages = 0;
  zor::tools::LinePrinter printer(zor::tools::lines_per_page(options.paper), [&](const zor::tools::PrintedPage& page) {
    if (++pages > kMostPages) {
      throw std::runtime_error(input.shown() + ": cannot print: it makes more than " + std::to_string(kMostPages) +
                               " pages, more than a PDF of zorprint holds");
    }
    pdf.add(page);
    if (png) png->add(page);
  });
  std::vector<char> buffer(1 << 16);
  while (const std::size_t n = input.read(buffer.data(), buffer.size())) printer.print(std::string_view(buffer.data(), n));
  printer.finish();
  pdf.finish();
  pdf_file.commit();
  if (png) png->commit();
}

}  // namespace

int main(int argc, char** argv) {
  // Before anything is opened: a closed standard descriptor must not make
  // the input or the PDF the program's messages.
  if (!zor::fill_closed_standard_descriptors()) return 1;
  int status = 0;
  try {
    print(parse_options(std::vector<std::string>(argv + 1, argv + argc)));
  } catch (const UsageError& e) {
    std::cerr << "zorprint: " << zor::terminal_text(e.what()) << "\n(zorprint --help shows the options)\n";
    status = 2;
  } catch (const std::exception& e) {
    std::cerr << "zorprint: " << zor::terminal_text(e.what()) << "\n";
    status = 1;
  }
  zor::tools::release_font_caches();
  return status;
}
