#include "zorprint/page_renderer.h"

#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>

#include "textcodes/cp437.h"

namespace zor::tools {

namespace {

constexpr double kPointsPerInch = 72;
// 72 / 10 = 7.2 points, so the 80 columns take 576 points.
constexpr double kCharacterWidth = kPointsPerInch / 10;  // 10 characters per inch
constexpr double kLineHeight = kPointsPerInch / 6;       // 6 lines per inch
constexpr double kTopMargin = kPointsPerInch / 2;
constexpr const char* kFontFamily = "DejaVu Sans Mono";

template <class T, void (*Destroy)(T*)>
struct Deleter {
  void operator()(T* p) const { Destroy(p); }
};
using Surface = std::unique_ptr<cairo_surface_t, Deleter<cairo_surface_t, cairo_surface_destroy>>;
using Context = std::unique_ptr<cairo_t, Deleter<cairo_t, cairo_destroy>>;
using FontFace = std::unique_ptr<cairo_font_face_t, Deleter<cairo_font_face_t, cairo_font_face_destroy>>;
using Pattern = std::unique_ptr<FcPattern, Deleter<FcPattern, FcPatternDestroy>>;

// The monospaced font, found through fontconfig. A fallback to another
// family would break the 10 characters per inch, so it is refused.
FontFace monospaced_font() {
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
  FontFace face(cairo_ft_font_face_create_for_pattern(found.get()));
  if (cairo_font_face_status(face.get()) != CAIRO_STATUS_SUCCESS) {
    throw std::runtime_error(std::string("font \"") + kFontFamily + "\" cannot be loaded");
  }
  return face;
}

// Cairo reports errors through a status that sticks to the object, so one check after a series of
// calls is enough to find a failure in any of them.
void check(cairo_status_t status, const std::string& what) {
  if (status != CAIRO_STATUS_SUCCESS) throw std::runtime_error(what + ": " + cairo_status_to_string(status));
}

// Draws one page in points. Every character is placed on its own cell of
// the grid, with its text attached so that the PDF's text can be copied
// and searched.
class PageDrawer {
 public:
  PageDrawer(cairo_t* cr, const Paper& paper, cairo_font_face_t* font) : cr_(cr), paper_(paper) {
    cairo_set_font_face(cr_, font);
    // The font size at which one advance is a tenth of an inch.
    cairo_set_font_size(cr_, 1);
    cairo_text_extents_t unit;
    cairo_text_extents(cr_, "M", &unit);
    cairo_set_font_size(cr_, kCharacterWidth / unit.x_advance);
    cairo_font_extents(cr_, &font_);
  }

  void draw(const PrintedPage& page) {
    const PageGeometry geometry = page_geometry(paper_, page.lines.size());
    cairo_set_source_rgb(cr_, 0, 0, 0);
    for (std::size_t l = 0; l < page.lines.size(); ++l) {
      const double baseline = geometry.top + l * geometry.pitch + font_.ascent * geometry.pitch / kLineHeight;
      const PrintedLine& line = page.lines[l];
      for (std::size_t c = 0; c < line.size(); ++c) {
        for (char byte : line[c]) draw_character(byte, geometry.left + c * kCharacterWidth, baseline);
      }
    }
  }

 private:
  void draw_character(char byte, double x, double y) {
    std::string utf8;
    append_utf8(utf8, cp437_character(static_cast<unsigned char>(byte)));
    cairo_glyph_t* glyphs = nullptr;
    int glyph_count = 0;
    cairo_text_cluster_t* clusters = nullptr;
    int cluster_count = 0;
    cairo_text_cluster_flags_t flags{};
    cairo_scaled_font_t* font = cairo_get_scaled_font(cr_);
    check(cairo_scaled_font_text_to_glyphs(font, x, y, utf8.data(), static_cast<int>(utf8.size()), &glyphs,
                                           &glyph_count, &clusters, &cluster_count, &flags),
          "glyphs");
    cairo_show_text_glyphs(cr_, utf8.data(), static_cast<int>(utf8.size()), glyphs, glyph_count, clusters,
                           cluster_count, flags);
    cairo_glyph_free(glyphs);
    cairo_text_cluster_free(clusters);
  }

  cairo_t* cr_;
  Paper paper_;
  cairo_font_extents_t font_{};
};

}  // namespace

PageGeometry page_geometry(const Paper& paper, std::size_t lines) {
  // Centred, but with the left margin a whole number of character widths
  // plus a quarter, so that text tools that divide positions by the pitch
  // find every character in its own column.
  const double side = (paper.width_points - kPrinterColumns * kCharacterWidth) / 2;
  const double left = (std::floor(side / kCharacterWidth) + 0.25) * kCharacterWidth;
  // A page longer than the paper holds at 6 lines per inch is drawn with
  // closer lines, so that one form feed still gives one sheet.
  const double room = paper.height_points - 2 * kTopMargin;
  const double pitch = std::min(kLineHeight, room / static_cast<double>(std::max<std::size_t>(lines, 1)));
  return {left, kTopMargin, pitch};
}

void render_pdf(const std::vector<PrintedPage>& pages, const Paper& paper, const std::string& path) {
  FontFace font = monospaced_font();
  Surface surface(cairo_pdf_surface_create(path.c_str(), paper.width_points, paper.height_points));
  check(cairo_surface_status(surface.get()), path);
  cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_CREATOR, "zorprint");
  Context cr(cairo_create(surface.get()));
  PageDrawer drawer(cr.get(), paper, font.get());
  for (const PrintedPage& page : pages) {
    drawer.draw(page);
    cairo_show_page(cr.get());
  }
  check(cairo_status(cr.get()), path);
  cr.reset();
  cairo_surface_finish(surface.get());
  check(cairo_surface_status(surface.get()), path);
}

std::vector<std::string> render_png(const std::vector<PrintedPage>& pages, const Paper& paper,
                                    const std::string& directory, double dots_per_inch) {
  FontFace font = monospaced_font();
  std::filesystem::create_directories(directory);
  const double scale = dots_per_inch / kPointsPerInch;
  const int width = static_cast<int>(paper.width_points * scale + 0.5);
  const int height = static_cast<int>(paper.height_points * scale + 0.5);
  std::vector<std::string> written;
  for (std::size_t p = 0; p < pages.size(); ++p) {
    Surface surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height));
    check(cairo_surface_status(surface.get()), "page image");
    Context cr(cairo_create(surface.get()));
    cairo_set_source_rgb(cr.get(), 1, 1, 1);
    cairo_paint(cr.get());
    cairo_scale(cr.get(), scale, scale);
    PageDrawer(cr.get(), paper, font.get()).draw(pages[p]);
    check(cairo_status(cr.get()), "page image");
    char name[32];
    std::snprintf(name, sizeof name, "page-%03zu.png", p + 1);
    const std::string path = (std::filesystem::path(directory) / name).string();
    check(cairo_surface_write_to_png(surface.get(), path.c_str()), path);
    written.push_back(path);
  }
  return written;
}

void release_font_caches() {
  // Cairo first, as its cached fonts still refer to fontconfig's data. Cairo allows this call only
  // when none of its objects are in use.
  cairo_debug_reset_static_data();
  FcFini();
}

}  // namespace zor::tools
