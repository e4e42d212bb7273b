// The pages zorprint writes, written by cairo itself: the printer stream's
// pages (pages/printed_pages.h) drawn as zorprint draws them
// (PrinterPageArtist) on a PDF surface that cairo writes to its file
// through its own stream. bench/zorprint-stream.sh sets zorprint beside it.
//
//   plain_cairo_pages IN OUT.pdf

#include <cairo-pdf.h>
#include <cairo.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "pages/page_renderer.h"
#include "pages/printed_pages.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: plain_cairo_pages IN OUT.pdf\n", stderr);
    return 2;
  }
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(std::fopen(argv[1], "rb"), std::fclose);
  if (!in) {
    std::perror(argv[1]);
    return 1;
  }
  const zor::tools::Paper& paper = zor::tools::kLetter;
  cairo_surface_t* surface = cairo_pdf_surface_create(argv[2], paper.width_points, paper.height_points);
  cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_CREATOR, "zorprint");
  cairo_t* cr = cairo_create(surface);
  {
    zor::tools::PrinterPageArtist artist(cr, paper);
    zor::tools::LinePrinter printer(zor::tools::lines_per_page(paper), [&](const zor::tools::PrintedPage& page) {
      artist.draw(page);
      cairo_show_page(cr);
    });
    std::vector<char> buffer(1 << 16);
    while (const std::size_t n = std::fread(buffer.data(), 1, buffer.size(), in.get())) {
      printer.print(std::string_view(buffer.data(), n));
    }
    printer.finish();
  }
  cairo_destroy(cr);
  cairo_surface_finish(surface);
  const cairo_status_t status = cairo_surface_status(surface);
  cairo_surface_destroy(surface);
  zor::tools::release_font_caches();
  if (status != CAIRO_STATUS_SUCCESS) {
    std::fprintf(stderr, "%s: %s\n", argv[2], cairo_status_to_string(status));
    return 1;
  }
  return 0;
}
