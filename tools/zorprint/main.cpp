// zorprint: renders the report program's printer stream as PDF pages.
//
//   zorprint [IN] -o OUT.pdf [--paper letter|a4] [--png DIR] [--dpi N]
//
// IN is the printer file (standard input when left out or "-"). Every form
// feed ends a page; see printed_pages.h for what each byte does.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "zorprint/page_renderer.h"
#include "zorprint/printed_pages.h"

namespace {

constexpr const char* kUsage =
    "usage: zorprint [IN] -o OUT.pdf [--paper letter|a4] [--png DIR] [--dpi N]\n"
    "Renders a printer stream (standard input when IN is left out or \"-\") as\n"
    "PDF pages: one page per form feed, 80 columns at 10 characters per inch.\n"
    "  -o OUT.pdf        the PDF file to write\n"
    "  --paper NAME      letter (the default) or a4\n"
    "  --png DIR         also write one PNG per page into DIR (page-001.png, ...)\n"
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
      if (name == "letter") {
        options.paper = zor::tools::kLetter;
      } else if (name == "a4") {
        options.paper = zor::tools::kA4;
      } else {
        throw UsageError("unknown paper \"" + name + "\" (letter or a4)");
      }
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
      std::cout << kUsage;
      std::exit(0);
    } else if (arg.size() > 1 && arg[0] == '-') {
      throw UsageError("unknown option " + arg);
    } else if (!have_input) {
      options.input = arg;
      have_input = true;
    } else {
      throw UsageError("more than one input file");
    }
  }
  if (options.output.empty()) throw UsageError("-o OUT.pdf is missing");
  return options;
}

std::string read_input(const std::string& name) {
  std::ostringstream bytes;
  if (name == "-") {
    bytes << std::cin.rdbuf();
  } else {
    std::ifstream in(name, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + name);
    bytes << in.rdbuf();
  }
  return bytes.str();
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const Options options = parse_options(std::vector<std::string>(argv + 1, argv + argc));
    const auto pages = zor::tools::print_stream(read_input(options.input));
    // Written beside its place and renamed, so that a failed run leaves no
    // half-written PDF behind and an older one untouched.
    const std::string temporary = options.output + ".part";
    try {
      zor::tools::render_pdf(pages, options.paper, temporary);
      std::filesystem::rename(temporary, options.output);
    } catch (...) {
      std::error_code ignored;
      std::filesystem::remove(temporary, ignored);
      throw;
    }
    if (!options.png_directory.empty()) {
      zor::tools::render_png(pages, options.paper, options.png_directory, options.dpi);
    }
    zor::tools::release_font_caches();
    return 0;
  } catch (const UsageError& e) {
    std::cerr << "zorprint: " << e.what() << "\n(zorprint --help shows the options)\n";
    return 2;
  } catch (const std::exception& e) {
    std::cerr << "zorprint: " << e.what() << "\n";
    return 1;
  }
}
