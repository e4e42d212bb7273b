#include "zorweb/companion_tools.h"

#include "zorplan/plan_export.h"
#include "zorplan/plan_files.h"
#include "zorprint/page_renderer.h"
#include "zorprint/printed_pages.h"

namespace zor::zorweb {

namespace {

// zorprint's pages of the stream, page by page as the printer hands them on.
std::string pdf_pages(std::string_view stream, const std::string& paper_name) {
  const tools::Paper& paper = paper_name == "a4" ? tools::kA4 : tools::kLetter;
  std::string pdf;
  tools::PdfPages pages(paper, pdf);
  tools::LinePrinter printer(tools::lines_per_page(paper), [&pages](const tools::PrintedPage& page) { pages.add(page); });
  printer.print(stream);
  printer.finish();
  pages.finish();
  return pdf;
}

// What `zorplan export` does with the files.
std::string exported_numbers(const PlanFiles& files, std::int16_t current_year, bool csv) {
  tools::check_fields_decode(files);
  const planning::Results data = tools::run_export(files, current_year);
  return csv ? tools::export_csv(data) : tools::export_json(data);
}

}  // namespace

web::CompanionTools companion_tools() {
  web::CompanionTools tools;
  tools.pdf_pages = pdf_pages;
  tools.exported_numbers = exported_numbers;
  tools.readable_plan = [](const PlanFiles& files) { return zor::tools::readable_plan(files); };
  return tools;
}

}  // namespace zor::zorweb
