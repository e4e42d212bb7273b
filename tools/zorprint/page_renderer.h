#pragma once

// Printed pages as PDF and PNG pages: DejaVu Sans Mono at 10 characters per
// inch (80 columns fill 8 inches) and 6 lines per inch, centred on the paper.
// Pages are rendered one at a time as the printer hands them on, so that
// only one page is held at any time.

#include <cairo.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_replacement.h"
#include "zorprint/printed_pages.h"

namespace zor::tools {

struct Paper {
  const char* name;
  double width_points;   // 1/72 inch
  double height_points;
};

inline constexpr Paper kLetter{"letter", 612, 792};
inline constexpr Paper kA4{"a4", 595.2756, 841.8898};

// Where a page's character cells lie, in points from the paper's top left
// corner: column c (from 0) of line l (from 0) starts at left + 7.2 c, and
// its text sits in the line box from top + 12 l.
struct PageGeometry {
  double left;
  double top;
  double pitch;  // 12: 6 lines per inch
};
PageGeometry page_geometry(const Paper& paper);
// The lines a sheet holds between its top and bottom margins (half an inch
// each) at 6 lines per inch: 60 on Letter, 64 on A4.
std::size_t lines_per_page(const Paper& paper);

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
  void check();

  std::function<void(std::string_view)> write_;
  std::string shown_;  // where the PDF goes, for messages
  std::string write_failure_;
  cairo_font_face_t* font_ = nullptr;
  cairo_surface_t* surface_ = nullptr;
  cairo_t* cr_ = nullptr;
  std::unique_ptr<PageDrawer> drawer_;
};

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
