#include "pages/page_renderer.h"

#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <fontconfig/fontconfig.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "base/code_page_437.h"

namespace zor::tools {

namespace {

constexpr const char* kFontFamily = "DejaVu Sans Mono";

template <class T, void (*Destroy)(T*)>
struct Deleter {
  void operator()(T* p) const { Destroy(p); }
};
using Pattern = std::unique_ptr<FcPattern, Deleter<FcPattern, FcPatternDestroy>>;

// The monospaced font, found through fontconfig. A fallback to another
// family would break the 10 characters per inch, so it is refused.
cairo_font_face_t* monospaced_font() {
  if (!FcInit()) throw std::runtime_error("fontconfig cannot be initialised");
  Pattern wanted(FcNameParse(reinterpret_cast<const FcChar8*>(kFontFamily)));
  FcConfigSubstitute(nullptr, wanted.get(), FcMatchPattern);
  FcDefaultSubstitute(wanted.get());
  FcResult result = FcResultNoMatch;
  Pattern found(FcFontMatch(nullptr, wanted.get(), &result));
  FcChar8* family = nullptr;
  if (!found || FcPatternGetString(found.get(), FC_FAMILY, 0, &family) != FcResultMatch ||
      std::string(reinterpret_cast<const char*>(family)) != kFontFamily) {
    throw std::runtime_error(std::string("font \"") + kFontFamily +
                             "\" not found (Debian package fonts-dejavu-core)");
  }
  cairo_font_face_t* face = cairo_ft_font_face_create_for_pattern(found.get());
  if (cairo_font_face_status(face) != CAIRO_STATUS_SUCCESS) {
    cairo_font_face_destroy(face);
    throw std::runtime_error(std::string("font \"") + kFontFamily + "\" cannot be loaded");
  }
  return face;
}

void check(cairo_status_t status, const std::string& what) {
  if (status != CAIRO_STATUS_SUCCESS) throw std::runtime_error(what + ": " + cairo_status_to_string(status));
}

}  // namespace

// Draws one page in points. Every character is placed on its own cell of
// the grid, with its text attached so that the PDF's text can be copied and
// searched. A line is drawn with one call: its glyphs come from a table made
// once for the 256 bytes, not from shaping every character anew.
class PageDrawer {
 public:
  PageDrawer(cairo_t* cr, const Paper& paper, cairo_font_face_t* font) : cr_(cr), geometry_(page_geometry(paper)) {
    cairo_set_font_face(cr_, font);
    // The font size at which one advance is a tenth of an inch.
    cairo_set_font_size(cr_, 1);
    cairo_text_extents_t unit;
    cairo_text_extents(cr_, "M", &unit);
    font_face_ = font;
    font_size_ = kCharacterWidth / unit.x_advance;
    cairo_set_font_size(cr_, font_size_);
    cairo_font_extents_t extents;
    cairo_font_extents(cr_, &extents);
    ascent_ = extents.ascent;
    cairo_scaled_font_t* scaled = cairo_get_scaled_font(cr_);
    for (int byte = 0; byte < 256; ++byte) {
      Character& character = characters_[static_cast<std::size_t>(byte)];
      append_utf8(character.utf8, code_page_437_character(static_cast<unsigned char>(byte)));
      cairo_glyph_t* glyphs = nullptr;
      int count = 0;
      check(cairo_scaled_font_text_to_glyphs(scaled, 0, 0, character.utf8.data(), static_cast<int>(character.utf8.size()),
                                             &glyphs, &count, nullptr, nullptr, nullptr),
            "glyphs");
      character.glyphs.assign(glyphs, glyphs + count);
      cairo_glyph_free(glyphs);
    }
  }

  // Puts the font and its size on the context again (after a caller's
  // cairo_restore took them off).
  void use_font() {
    cairo_set_font_face(cr_, font_face_);
    cairo_set_font_size(cr_, font_size_);
  }

  void draw(const PrintedPage& page) {
    cairo_set_source_rgb(cr_, 0, 0, 0);
    for (std::size_t l = 0; l < page.lines.size(); ++l) {
      const double baseline = geometry_.top + static_cast<double>(l) * geometry_.pitch + ascent_;
      text_.clear();
      glyphs_.clear();
      clusters_.clear();
      const PrintedLine& line = page.lines[l];
      for (std::size_t c = 0; c < line.size(); ++c) {
        const double x = geometry_.left + static_cast<double>(c) * kCharacterWidth;
        for (const char byte : line[c]) {
          const Character& character = characters_[static_cast<unsigned char>(byte)];
          text_ += character.utf8;
          for (cairo_glyph_t glyph : character.glyphs) {
            glyph.x += x;
            glyph.y += baseline;
            glyphs_.push_back(glyph);
          }
          clusters_.push_back({static_cast<int>(character.utf8.size()), static_cast<int>(character.glyphs.size())});
        }
      }
      if (clusters_.empty()) continue;
      cairo_show_text_glyphs(cr_, text_.data(), static_cast<int>(text_.size()), glyphs_.data(),
                             static_cast<int>(glyphs_.size()), clusters_.data(), static_cast<int>(clusters_.size()),
                             cairo_text_cluster_flags_t{});
    }
  }

 private:
  struct Character {
    std::string utf8;
    std::vector<cairo_glyph_t> glyphs;  // at the origin
  };

  cairo_t* cr_;
  PageGeometry geometry_;
  cairo_font_face_t* font_face_ = nullptr;
  double font_size_ = 0;
  double ascent_ = 0;
  std::array<Character, 256> characters_;
  std::string text_;
  std::vector<cairo_glyph_t> glyphs_;
  std::vector<cairo_text_cluster_t> clusters_;
};

// ---------------------------------------------------------------------------

PdfPages::PdfPages(const Paper& paper, FileReplacement& out)
    : PdfPages(paper, [&out](std::string_view bytes) { out.write(bytes); }, out.path()) {}

PdfPages::PdfPages(const Paper& paper, std::string& out)
    : PdfPages(paper, [&out](std::string_view bytes) { out.append(bytes); }, "the PDF") {}

PdfPages::PdfPages(const Paper& paper, std::function<void(std::string_view)> write, std::string shown)
    : write_(std::move(write)), shown_(std::move(shown)) {
  font_ = monospaced_font();
  surface_ = cairo_pdf_surface_create_for_stream(&PdfPages::write_to, this, paper.width_points, paper.height_points);
  cairo_pdf_surface_set_metadata(surface_, CAIRO_PDF_METADATA_CREATOR, "zorprint");
  cr_ = cairo_create(surface_);
  drawer_ = std::make_unique<PageDrawer>(cr_, paper, font_);
  check();
}

PdfPages::~PdfPages() {
  drawer_.reset();
  if (cr_) cairo_destroy(cr_);
  if (surface_) cairo_surface_destroy(surface_);
  if (font_) cairo_font_face_destroy(font_);
}

// cairo hands the PDF on in pieces of 33 bytes on average (one per object,
// stream and table row): 54,821 write calls for a PDF of 1.8 MB. Gathered
// and written 64 KiB at a time they are 28, and zorprint takes 0.96 x the
// time of a plain cairo program writing the same pages to its own file,
// against 1.13 x before (bench/zorprint-stream.sh).
constexpr std::size_t kWriteSize = 1 << 16;

cairo_status_t PdfPages::write_to(void* closure, const unsigned char* data, unsigned int length) {
  auto* self = static_cast<PdfPages*>(closure);
  self->unwritten_.append(reinterpret_cast<const char*>(data), length);
  if (self->unwritten_.size() >= kWriteSize) self->flush();
  return self->write_failure_.empty() ? CAIRO_STATUS_SUCCESS : CAIRO_STATUS_WRITE_ERROR;
}

void PdfPages::flush() {
  if (unwritten_.empty() || !write_failure_.empty()) return;
  try {
    write_(unwritten_);
  } catch (const std::exception& e) {
    write_failure_ = e.what();
  }
  unwritten_.clear();
}

void PdfPages::check() {
  if (!write_failure_.empty()) throw FileError(write_failure_);
  zor::tools::check(cairo_status(cr_), shown_);
  zor::tools::check(cairo_surface_status(surface_), shown_);
}

void PdfPages::add(const PrintedPage& page) {
  drawer_->draw(page);
  cairo_show_page(cr_);
  check();
}

void PdfPages::finish() {
  cairo_surface_finish(surface_);
  flush();
  if (!write_failure_.empty()) throw FileError(write_failure_);
  zor::tools::check(cairo_surface_status(surface_), shown_);
}

std::string pdf_of_stream(std::string_view stream, const Paper& paper) {
  std::string pdf;
  PdfPages pages(paper, pdf);
  LinePrinter printer(lines_per_page(paper), [&pages](const PrintedPage& page) { pages.add(page); });
  printer.print(stream);
  printer.finish();
  pages.finish();
  return pdf;
}

// ---------------------------------------------------------------------------

PrinterPageArtist::PrinterPageArtist(cairo_t* cr, const Paper& paper) : cr_(cr) {
  font_ = monospaced_font();
  cairo_save(cr_);
  drawer_ = std::make_unique<PageDrawer>(cr_, paper, font_);
  cairo_restore(cr_);
}

PrinterPageArtist::~PrinterPageArtist() {
  drawer_.reset();
  if (font_) cairo_font_face_destroy(font_);
}

void PrinterPageArtist::draw(const PrintedPage& page) {
  // The drawer's font and size on the context for this page only: the
  // other pages keep theirs.
  cairo_save(cr_);
  drawer_->use_font();
  drawer_->draw(page);
  cairo_restore(cr_);
}

// ---------------------------------------------------------------------------

void check_png_folder(const std::string& folder) {
  struct stat status {};
  if (::stat(folder.c_str(), &status) != 0) throw file_error(folder, "cannot write the page images", errno);
  if (!S_ISDIR(status.st_mode)) throw file_error(folder, "cannot write the page images", ENOTDIR);
  if (::access(folder.c_str(), W_OK | X_OK) != 0) throw file_error(folder, "cannot write the page images", errno);
}

PngPages::PngPages(const Paper& paper, double dots_per_inch, std::string folder)
    : paper_(paper), scale_(dots_per_inch / kPointsPerInch), folder_(std::move(folder)) {
  font_ = monospaced_font();
  const int width = static_cast<int>(paper.width_points * scale_ + 0.5);
  const int height = static_cast<int>(paper.height_points * scale_ + 0.5);
  surface_ = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  check(cairo_surface_status(surface_), "page image");
}

PngPages::~PngPages() {
  files_.clear();  // the ones not committed are removed
  if (surface_) cairo_surface_destroy(surface_);
  if (font_) cairo_font_face_destroy(font_);
}

cairo_status_t PngPages::write_to(void* closure, const unsigned char* data, unsigned int length) {
  auto* self = static_cast<PngPages*>(closure);
  try {
    self->files_.back()->write(std::string_view(reinterpret_cast<const char*>(data), length));
    return CAIRO_STATUS_SUCCESS;
  } catch (const std::exception& e) {
    if (self->write_failure_.empty()) self->write_failure_ = e.what();
    return CAIRO_STATUS_WRITE_ERROR;
  }
}

void PngPages::add(const PrintedPage& page) {
  // One surface for every page, painted white again each time.
  cairo_t* cr = cairo_create(surface_);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_scale(cr, scale_, scale_);
  {
    PageDrawer drawer(cr, paper_, font_);
    drawer.draw(page);
  }
  const cairo_status_t drawn = cairo_status(cr);
  cairo_destroy(cr);
  check(drawn, "page image");
  cairo_surface_flush(surface_);

  char name[32];
  std::snprintf(name, sizeof name, "page-%03zu.png", files_.size() + 1);
  files_.push_back(std::make_unique<FileReplacement>(folder_ + "/" + name));
  const cairo_status_t written = cairo_surface_write_to_png_stream(surface_, &PngPages::write_to, this);
  if (!write_failure_.empty()) throw FileError(write_failure_);
  check(written, files_.back()->path());
  // Its descriptor closed; it waits under its temporary name.
  files_.back()->finish();
}

void PngPages::commit() {
  for (auto& file : files_) file->commit();
}

void release_font_caches() {
  cairo_debug_reset_static_data();
  FcFini();
}

}  // namespace zor::tools
