#pragma once

// Printed pages as PDF and PNG pages: DejaVu Sans Mono on the grid of the
// paper's character cells (paper.h). Pages are rendered one at a time as the printer hands them on, so that
// only one page is held at any time.

#include <cairo.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "pages/paper.h"
#include "pages/printed_pages.h"
#include "platform/file_replacement.h"

namespace zor::tools {

class PageDrawer;

// A PDF written page by page into `out` (a file replacement, committed by
// the caller once finish() has returned), or appended to a string (a
// program that sends the PDF on, as the workbench server does).
class PdfPages {
 public:
  // Throws std::runtime_error when the font is missing.
  PdfPages(const Paper& paper, FileReplacement& out);
  PdfPages(const Paper& paper, std::string& out);
  ~PdfPages();
  void add(const PrintedPage& page);
  // Ends the document; throws FileError (a failed write) or runtime_error.
  void finish();

 private:
  PdfPages(const Paper& paper, std::function<void(std::string_view)> write, std::string shown);
  static cairo_status_t write_to(void* closure, const unsigned char* data, unsigned int length);
  void flush();
  void check();

  std::function<void(std::string_view)> write_;
  std::string shown_;  // where the PDF goes, for messages
  std::string unwritten_;  // cairo's small pieces, gathered for one write
  std::string write_failure_;
  cairo_font_face_t* font_ = nullptr;
  cairo_surface_t* surface_ = nullptr;
  cairo_t* cr_ = nullptr;
  std::unique_ptr<PageDrawer> drawer_;
};

// The PDF of a whole printer stream, its pages as PdfPages draws them (the
// workbench server's report as PDF).
std::string pdf_of_stream(std::string_view stream, const Paper& paper);

// One PNG per page at `dots_per_inch`: FOLDER/page-001.png, page-002.png,
// ... Each is written to a temporary file beside its place as its page
// comes; commit() puts them all in place at the end, so that a failed run
// replaces none of them.
class PngPages {
 public:
  PngPages(const Paper& paper, double dots_per_inch, std::string folder);
  ~PngPages();
  void add(const PrintedPage& page);
  void commit();

 private:
  static cairo_status_t write_to(void* closure, const unsigned char* data, unsigned int length);

  Paper paper_;
  double scale_;
  std::string folder_;
  cairo_font_face_t* font_ = nullptr;
  cairo_surface_t* surface_ = nullptr;
  std::vector<std::unique_ptr<FileReplacement>> files_;
  std::string write_failure_;
};

// Draws printed pages onto a cairo context of another program's document,
// each exactly as PdfPages draws it (the client report puts the exact
// report's pages after pages of its own); ending the page is the caller's.
class PrinterPageArtist {
 public:
  // Throws std::runtime_error when the font is missing.
  PrinterPageArtist(cairo_t* cr, const Paper& paper);
  ~PrinterPageArtist();
  PrinterPageArtist(const PrinterPageArtist&) = delete;
  PrinterPageArtist& operator=(const PrinterPageArtist&) = delete;
  void draw(const PrintedPage& page);

 private:
  cairo_t* cr_;
  cairo_font_face_t* font_ = nullptr;
  std::unique_ptr<PageDrawer> drawer_;
};

// The folder of the PNG pages must be there and be a folder the program may
// write in; checked before anything is written. Throws FileError naming it.
void check_png_folder(const std::string& folder);

// Gives back what cairo and fontconfig keep for the whole process (their
// font caches), at the end of the program; nothing may be rendered after.
void release_font_caches();

}  // namespace zor::tools
