/*
 * Builds one PDF for a client in two parts: typeset pages that explain the plan, then the exact
 * report program's own printed pages. Plan checks, scenario comparison, market-path runs and the
 * in-memory report all finish before drawing starts, so a plan that is refused never reaches
 * cairo. The typeset part goes through a Typesetter, whose vertical position and page count are
 * shared by the section functions; each section ends its own last page, so the next one starts at
 * the top of a fresh page. Both parts draw on one cairo context, and its surface streams the PDF
 * bytes into the result's string.
 */
#include "clientreport/client_report.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "driver/report_in_memory.h"
#include "model/choices.h"
#include "pages/printed_pages.h"
#include "planning/compare.h"
#include "planning/number_forms.h"
#include "planning/plan_checks.h"
#include "planning/summary_forms.h"
#include "risk/risk_report.h"
#include "risk/risk_settings.h"

namespace zor::clientreport {

namespace {

using planning::ChildSummary;
using planning::ClosingDeposit;
using planning::FamilySummary;
using planning::SummaryFigures;
using planning::signed_units;
using planning::whole_units;

constexpr const char* kFontFamily = "DejaVu Sans";
// Left, right, top and bottom margins are all this wide. The footer is drawn inside the bottom
// one, so body text must not reach into it.
constexpr double kMargin = 54;  // three quarters of an inch
constexpr double kBodySize = 10;

// Text for Pango's markup: <, > and & escaped.
std::string escaped(const std::string& utf8) {
  // GLib allocates the escaped copy, so it is copied into a string and then freed with g_free.
  // Text from the plan has to pass through here before it is joined to tags, since a bare & or <
  // would make Pango reject the whole markup.
  gchar* text = g_markup_escape_text(utf8.c_str(), static_cast<gssize>(utf8.size()));
  std::string out = text;
  g_free(text);
  return out;
}

std::string long_date(const CalendarDate& d) {
  static const char* const kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                        "July",    "August",   "September", "October", "November", "December"};
  // A month outside 1 to 12 prints as "?" instead of indexing outside the array; month 3 takes
  // kMonths[2], March.
  const char* month = d.month >= 1 && d.month <= 12 ? kMonths[d.month - 1] : "?";
  return std::string(month) + " " + std::to_string(d.day) + ", " + std::to_string(d.year);
}

// An unnamed child is called by its number, such as "Child 2". The result is plain text, not
// markup, so callers escape it.
std::string child_name(const ChildSummary& child) {
  return child.name.empty() ? "Child " + std::to_string(child.child) : planning::utf8_of_bytes(child.name);
}

// A table's column: its heading, its width in points and how its cells stand.
struct Column {
  std::string heading;
  // Width includes a gap of 4 points: a cell's text is laid out 4 points narrower, so neighbouring
  // columns do not touch.
  double width = 0;
  bool right = false;
};

struct Row {
  // There may be fewer cells than columns. A row of exactly one cell is laid out over the full
  // width and serves as a title inside a table. Text that can hold markup characters must be
  // escaped before it is stored here.
  std::vector<std::string> cells;  // markup
  bool bold = false;
  bool grey = false;
};

// The risk run of the plan as written or of one of its scenarios.
struct ScenarioChance {
  // Kept at the same index as its row in the comparison; chance_pages pairs the two by position.
  risk::RiskReport report;
};

// Lays text out on the pages with Pango, top to bottom, starting a new page
// when the next block does not fit; every page gets the footer.
class Typesetter {
 public:
  Typesetter(cairo_t* cr, const tools::Paper& paper, std::string footer, PangoFontMap* font_map)
      : cr_(cr), paper_(paper), footer_(std::move(footer)) {
    // The worker's own font map: a report may be made on any thread.
    font_map_ = PANGO_FONT_MAP(g_object_ref(font_map));
    // Every layout is made from this context, so its resolution and font options must be set
    // before anything is measured or drawn.
    context_ = pango_font_map_create_context(font_map_);
    pango_cairo_context_set_resolution(context_, 72);  // sizes in points
    cairo_font_options_t* font_options = cairo_font_options_create();
    // Without metric hinting, glyph advances are not rounded to whole device units, so line breaks
    // follow the true font widths.
    cairo_font_options_set_hint_metrics(font_options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(font_options, CAIRO_HINT_STYLE_NONE);
    pango_cairo_context_set_font_options(context_, font_options);
    cairo_font_options_destroy(font_options);
    pango_cairo_update_context(cr_, context_);
    check_font();
    y_ = kMargin;
  }
  ~Typesetter() {
    // Releases the context and the reference taken in the constructor. The caller's own reference
    // to the font map is untouched, so the map can serve further reports.
    g_object_unref(context_);
    g_object_unref(font_map_);
  }
  Typesetter(const Typesetter&) = delete;
  Typesetter& operator=(const Typesetter&) = delete;

  // Usable width between the side margins: on paper 612 points wide, 612 - 2 * 54 = 504.
  double width() const { return paper_.width_points - 2 * kMargin; }

  // A paragraph of markup.
  void paragraph(const std::string& markup, double size = kBodySize, double space_after = 6, double indent = 0,
                 bool grey = false) {
    // The indent is taken off the line width as well as added to the left edge, so indented text
    // still ends at the right margin.
    PangoLayout* layout = make_layout(markup, size, width() - indent, PANGO_ALIGN_LEFT);
    const double height = height_of(layout);
    // Height is measured before this call because it may start a new page and reset y_; only
    // afterwards is y_ the place to draw.
    room_for(height);
    draw(layout, kMargin + indent, y_, grey);
    g_object_unref(layout);
    y_ += height + space_after;
  }

  void heading(const std::string& text, double size = 15) {
    // At the default size of 15 this asks for 60 points, enough for the heading and the first
    // lines of what follows it.
    room_for(size * 4);  // not alone at the foot of a page
    // Tested after room_for, so a heading that was just pushed to a new page gets no gap above it.
    // Elsewhere a size of 15 gives 9 points above and 7.5 below.
    y_ += page_top() ? 0 : size * 0.6;
    paragraph("<b>" + escaped(text) + "</b>", size, size * 0.5);
  }

  void rule() {
    room_for(8);
    cairo_save(cr_);
    cairo_set_source_rgb(cr_, 0.55, 0.55, 0.55);
    cairo_set_line_width(cr_, 0.6);
    cairo_move_to(cr_, kMargin, y_ + 3);
    cairo_line_to(cr_, kMargin + width(), y_ + 3);
    cairo_stroke(cr_);
    cairo_restore(cr_);
    // The line sits 3 points below the old position and the whole rule takes 10, which leaves 7
    // points before the next block.
    y_ += 10;
  }

  // Makes no check for the foot of the page; the next block's room_for does that.
  void space(double points) { y_ += points; }

  // A table: the headings (again at the top of every page it runs onto),
  // then each row; a row does not break across pages.
  void table(const std::vector<Column>& columns, const std::vector<Row>& rows, double size = 9) {
    // A row of one cell spans the table.
    const auto cell_width = [&](const std::vector<std::string>& cells, std::size_t i) {
      // Shared by measuring and drawing. Both must lay a cell out at the same width, or the
      // wrapping and so the row's height would differ from what was reserved.
      return cells.size() == 1 ? width() : columns[i].width;
    };
    const auto row_height = [&](const std::vector<std::string>& cells, bool bold) {
      double height = 0;
      for (std::size_t i = 0; i < columns.size() && i < cells.size(); ++i) {
        PangoLayout* layout = make_layout(bold ? "<b>" + cells[i] + "</b>" : cells[i], size, cell_width(cells, i) - 4,
                                          columns[i].right ? PANGO_ALIGN_RIGHT : PANGO_ALIGN_LEFT);
        // The tallest cell sets the height of the row, so a cell that wraps onto more lines pushes
        // the next row down for all columns.
        height = std::max(height, height_of(layout));
        g_object_unref(layout);
      }
      return height;
    };
    const auto draw_row = [&](const std::vector<std::string>& cells, bool bold, bool grey, double height) {
      double x = kMargin;
      for (std::size_t i = 0; i < columns.size() && i < cells.size(); ++i) {
        PangoLayout* layout = make_layout(bold ? "<b>" + cells[i] + "</b>" : cells[i], size, cell_width(cells, i) - 4,
                                          columns[i].right ? PANGO_ALIGN_RIGHT : PANGO_ALIGN_LEFT);
        draw(layout, x, y_, grey);
        g_object_unref(layout);
        x += columns[i].width;
      }
      // Moves past the row only after all its cells are drawn from the same y_, with 3 points
      // between rows.
      y_ += height + 3;
    };
    std::vector<std::string> headings;
    for (const Column& column : columns) headings.push_back(escaped(column.heading));
    // Measured once, since the same headings are drawn again on each page the table runs onto.
    const double heading_height = row_height(headings, true);
    const auto draw_headings = [&] {
      draw_row(headings, true, true, heading_height);
      cairo_save(cr_);
      cairo_set_source_rgb(cr_, 0.55, 0.55, 0.55);
      cairo_set_line_width(cr_, 0.6);
      cairo_move_to(cr_, kMargin, y_ - 1);
      cairo_line_to(cr_, kMargin + width(), y_ - 1);
      cairo_stroke(cr_);
      cairo_restore(cr_);
      y_ += 2;
    };
    // The first row's height is reserved together with the headings, so they are not left at the
    // foot of a page with no row below them. The extra 8 points cover the 3 after the heading row
    // and the 2 after its line.
    const double first = rows.empty() ? 0 : row_height(rows[0].cells, rows[0].bold);
    room_for(heading_height + first + 8);
    draw_headings();
    for (const Row& row : rows) {
      const double height = row_height(row.cells, row.bold);
      // Each row is measured before it is drawn and goes whole to the next page when it does not
      // fit, below a fresh set of headings.
      if (!fits(height)) {
        new_page();
        draw_headings();
      }
      draw_row(row.cells, row.bold, row.grey, height);
    }
    y_ += 6;
  }

  // Ends the page with the footer.
  void end_page() {
    // pages_ counts finished pages, so the page being closed is pages_ + 1. The footer is escaped
    // here because it carries the family's name.
    PangoLayout* layout = make_layout(escaped(footer_ + "  \u00b7  page " + std::to_string(pages_ + 1)), 8,
                                      width(), PANGO_ALIGN_CENTER);
    // Body text stops one margin above the paper's edge and the footer starts 14 points below
    // that. On paper 792 points high, text ends at 738 and the footer starts at 752.
    draw(layout, kMargin, paper_.height_points - kMargin + 14, true);
    g_object_unref(layout);
    // Emits the page and leaves a blank one. Content drawn after the last call would not be
    // counted in pages_ or get a footer, which is why each section finishes with end_page.
    cairo_show_page(cr_);
    ++pages_;
    y_ = kMargin;
  }
  void new_page() { end_page(); }
  bool page_top() const { return y_ <= kMargin; }
  int pages() const { return pages_; }

  // The room left on the page, and a new page when a block of `height`
  // does not fit in it.
  bool fits(double height) const { return y_ + height <= paper_.height_points - kMargin; }
  void room_for(double height) {
    // At the top of a page nothing more can be gained by breaking, so a block taller than a page
    // is drawn there instead of leaving an empty page behind it.
    if (!fits(height) && !page_top()) new_page();
  }
  void move_to_bottom(double height) {
    if (!fits(height)) new_page();
    // Only ever moves down: if text already reaches below the target, y_ stays. For a block of 60
    // on paper 792 points high the target is 792 - 54 - 60 = 678.
    y_ = std::max(y_, paper_.height_points - kMargin - height);
  }

 private:
  // The font must be DejaVu Sans itself: another family would change the
  // layout from one machine to the next.
  void check_font() {
    PangoFontDescription* description = pango_font_description_from_string(kFontFamily);
    // Pango hands back a substitute when the family asked for is not installed, so a successful
    // load proves nothing; the family of the font actually loaded is compared instead.
    PangoFont* font = pango_font_map_load_font(font_map_, context_, description);
    pango_font_description_free(description);
    std::string family;
    if (font) {
      PangoFontDescription* found = pango_font_describe(font);
      family = pango_font_description_get_family(found) ? pango_font_description_get_family(found) : "";
      pango_font_description_free(found);
      g_object_unref(font);
    }
    if (family != kFontFamily) {
      // Stops the report before a page is drawn, since line breaks and page counts depend on this
      // font's widths.
      throw std::runtime_error(std::string("font \"") + kFontFamily + "\" not found (Debian package fonts-dejavu-core)");
    }
  }

  PangoLayout* make_layout(const std::string& markup, double size, double width, PangoAlignment alignment) const {
    // The caller owns the layout returned and must release it with g_object_unref after measuring
    // or drawing.
    PangoLayout* layout = pango_layout_new(context_);
    PangoFontDescription* description = pango_font_description_from_string(kFontFamily);
    // Pango counts in units of 1/1024 point here, so size 10 becomes 10240. An absolute size is
    // not scaled by the resolution again.
    pango_font_description_set_absolute_size(description, size * PANGO_SCALE);
    pango_layout_set_font_description(layout, description);
    pango_font_description_free(description);
    pango_layout_set_width(layout, static_cast<int>(width * PANGO_SCALE));
    // Breaks between words where it can and inside a word where it must, so a long name stays
    // within its column.
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    pango_layout_set_alignment(layout, alignment);
    pango_layout_set_markup(layout, markup.c_str(), static_cast<int>(markup.size()));
    return layout;
  }

  static double height_of(PangoLayout* layout) {
    int width = 0, height = 0;
    pango_layout_get_size(layout, &width, &height);
    // The logical height, covering all wrapped lines, turned from Pango units back into points.
    return static_cast<double>(height) / PANGO_SCALE;
  }

  void draw(PangoLayout* layout, double x, double y, bool grey) {
    cairo_save(cr_);
    if (grey) {
      cairo_set_source_rgb(cr_, 0.35, 0.35, 0.35);
    } else {
      cairo_set_source_rgb(cr_, 0, 0, 0);
    }
    // The current point is the layout's top left corner, not its baseline, which is why y_ can
    // stand for the top of the next block. Saving and restoring keeps the colour from leaking into
    // later drawing.
    cairo_move_to(cr_, x, y);
    pango_cairo_show_layout(cr_, layout);
    cairo_restore(cr_);
  }

  cairo_t* cr_;
  tools::Paper paper_;
  std::string footer_;
  PangoFontMap* font_map_ = nullptr;
  PangoContext* context_ = nullptr;
  // Top of the next block in points, measured down from the top edge of the paper.
  double y_ = 0;
  // Finished pages only; the one being filled is not counted until end_page.
  int pages_ = 0;
};

// ---------------------------------------------------------------------------
// What the pages say.

std::string deposit_words(const ClosingDeposit& d) {
  // An impossible deposit is checked first, then one larger than the files can hold; only after
  // both is there a yearly amount to read. The reason is free text, so callers escape the result.
  if (d.impossible) return "none can: " + *d.impossible;
  if (!d.yearly) return "more than " + whole_units(d.more_than) + " (more than the record files hold)";
  return whole_units(*d.yearly);
}

std::string years_words(const ClosingDeposit& d) {
  // One year stands alone, as 2031; a longer window reads as a range, as 2031–2034.
  if (d.window.from_year == d.window.to_year) return std::to_string(d.window.from_year);
  return std::to_string(d.window.from_year) + "\u2013" + std::to_string(d.window.to_year);
}

void cover(Typesetter& t, const std::string& family_name, const std::string& prepared_by,
           const planning::Comparison& comparison, const Plan& plan) {
  // The first row of the comparison is the plan as written, so the comparison must not be empty.
  const FamilySummary& summary = comparison.rows.front().summary;
  t.space(60);
  t.paragraph("EDUCATION FUNDING PLAN", 10, 10, 0, true);
  t.paragraph("<b>" + escaped(family_name) + "</b>", 28, 12);
  t.paragraph(escaped("Prepared on " + long_date(summary.date) + (prepared_by.empty() ? "" : " by " + prepared_by)),
              12, 24);
  t.rule();

  t.heading("At a glance", 13);
  const SummaryFigures& f = summary.family;
  const std::string year = std::to_string(summary.current_year);
  t.paragraph(escaped("School costs " + whole_units(f.cost_today) + " in " + year + " money, " +
                      whole_units(f.cost_when_paid) + " in the money of the years they are paid."));
  // An absent share means there are no costs to divide by. It has to be ruled out before the share
  // is read in the branch below.
  if (!f.funded_share) {
    t.paragraph("The plan has no school costs.");
  } else if (f.shortfall()) {
    t.paragraph(escaped("The plan as written pays " + planning::share_text(*f.funded_share) + " of them; " +
                        whole_units(f.unpaid_costs) + " is left unpaid."));
    // The sentence is built from whichever answers exist. With both it reads "one sum of A now, or
    // B a year from Y (M a month to budget)"; with only the yearly one the ", or" is dropped.
    std::string close = "To close the shortfall: ";
    if (f.one_sum_now.yearly) close += "one sum of " + whole_units(*f.one_sum_now.yearly) + " now";
    if (f.level.yearly && !summary.level_schedule.empty()) {
      // The family's yearly amount can change from year to year, so the first year's deposit is
      // quoted along with the year it starts.
      const double first = summary.level_schedule.front().deposit;
      close += std::string(f.one_sum_now.yearly ? ", or " : "") + whole_units(first) + " a year from " +
               std::to_string(summary.level_schedule.front().year) + " (" + planning::monthly_text(first) +
               " a month to budget)";
    }
    if (!f.one_sum_now.yearly && !f.level.yearly) close += "more than the record files hold (see the summary)";
    t.paragraph(escaped(close + "."));
  } else {
    t.paragraph(escaped("The plan as written pays all of them; " + whole_units(f.left_over) +
                        " is left at the end."));
  }

  t.heading("Assumptions", 13);
  t.paragraph(escaped("Figures as of " + long_date(summary.date) + ": plan year 1 is " + year +
                      ", and the model counts whole years. " +
                      (!splits_school_years(summary.fall_spring)
                           ? "Each school year is paid in one calendar year."
                           : "Each school year is paid half in the year it starts and half in the next.")));
  for (std::size_t c = 0; c < summary.children.size(); ++c) {
    const ChildSummary& child = summary.children[c];
    const planning::ChildAssumptions& a = child.assumptions;
    // No school years is tested first, so a child with nothing left to pay is not described as
    // being in school or as starting in some year.
    std::string school = a.school_years == 0 ? "no school years"
                         : a.already_in_school
                             ? "in school, " + std::to_string(a.school_years) + " school years to pay"
                             : "school from " + planning::utf8_of_bytes(a.school_start_year) + ", " +
                                   std::to_string(a.school_years) + " school years";
    std::string costs;
    // The summary's children and the plan's are matched by index, so the plan passed in must be
    // the one the summary was made from. Groups lasting no years are left out; two others read "A
    // a year for 4 years, then B a year for 1 year".
    for (const PlanCostGroup& group : plan.children[c].cost_groups) {
      if (group.years == 0) continue;
      costs += (costs.empty() ? "" : ", then ") + whole_units(group.present_cost) + " a year for " +
               std::to_string(group.years) + (group.years == 1 ? " year" : " years");
    }
    // Tags are added around escaped pieces, never escaped themselves, or they would be printed as
    // text.
    std::string text = "<b>" + escaped(child_name(child)) + "</b>: " + escaped(school);
    if (!costs.empty()) text += escaped("; " + costs + " in " + year + " money");
    text += escaped("; costs rising " + planning::percent_text(a.inflation_rate) + " a year; growth " +
                    planning::percent_text(a.parental_growth_rate) + " a year in the parental account, " +
                    planning::percent_text(a.student_growth_rate) + " in the student account; deposits go to the " +
                    (deposits_move_to_student(a.deposits_to_student) ? "student" : "parental") + " account" +
                    (a.rollover_received > 0 ? "; takes " + whole_units(a.rollover_received) +
                                                   " from the previous child's accounts"
                                             : "") +
                    ".");
    t.paragraph(text, kBodySize, 5, 12);
  }
  t.paragraph(escaped("The deposits that close a shortfall are the smallest that leave no year short, found by "
                      "running the report's own model; each child is solved with those found for the children "
                      "before it, so what rolls over to a younger child counts."),
              kBodySize, 6);

  const std::string disclaimer =
      "<b>These figures are projections, not guarantees.</b> They follow from the assumptions above; actual "
      "school costs, investment returns and inflation will differ from them, and so will what the plan pays and "
      "the amounts it needs. The plan should be reviewed at least once a year.";
  // Reserves 60 points at the foot of the page: 10 for the rule and 50 for the disclaimer below
  // it.
  t.move_to_bottom(60);
  t.rule();
  t.paragraph(disclaimer, 9, 0, 0, true);
  t.end_page();
}

std::string share_cell(const SummaryFigures& f) {
  // A dash marks a child or family with no costs, which would otherwise look like a share of zero.
  return f.funded_share ? planning::share_text(*f.funded_share) : "\u2013";
}

std::string balance_cell(const SummaryFigures& f) {
  // A surplus gets its plus sign here; a shortfall's balance is printed just as whole_units gives
  // it.
  return f.shortfall() ? whole_units(f.balance) : "+" + whole_units(f.balance);
}

void summary_pages(Typesetter& t, const FamilySummary& summary) {
  const std::string year = std::to_string(summary.current_year);
  t.heading("Family summary", 16);
  t.paragraph(escaped("What school costs, what the plan as written pays of it, and what closes a shortfall, per "
                      "child and for the family, as of " + long_date(summary.date) + "."),
              kBodySize, 10);
  const double w = t.width();
  // Widths are fractions of the usable width that add up to 1, so the table ends at the right
  // margin. Widening one column means narrowing another, here and in the other tables.
  std::vector<Column> costs = {{"Child", w * 0.22},
                               {"Costs in " + year + " money", w * 0.16, true},
                               {"Costs when paid", w * 0.16, true},
                               {"Funded share", w * 0.14, true},
                               {"Shortfall (-) or surplus (+)", w * 0.18, true},
                               {"Left over", w * 0.14, true}};
  std::vector<Row> rows;
  for (const ChildSummary& child : summary.children) {
    const SummaryFigures& f = child.figures;
    rows.push_back({{escaped(child_name(child)), whole_units(f.cost_today), whole_units(f.cost_when_paid),
                     share_cell(f), balance_cell(f), whole_units(f.left_over)}});
  }
  const SummaryFigures& family = summary.family;
  // With a single child the family row would only repeat the row above, so it is left out.
  if (summary.children.size() > 1) {
    rows.push_back({{"Family", whole_units(family.cost_today), whole_units(family.cost_when_paid), share_cell(family),
                     balance_cell(family), whole_units(family.left_over)},
                    true});
  }
  t.table(costs, rows);

  t.heading("What closes the shortfall", 12);
  std::vector<Column> closing = {{"Child", w * 0.22},
                                 {"One sum", w * 0.15, true},
                                 {"in", w * 0.09, true},
                                 {"Or a year", w * 0.15, true},
                                 {"A month", w * 0.12, true},
                                 {"Years", w * 0.13, true},
                                 {"Into the account", w * 0.14, true}};
  rows.clear();
  bool steps = false;
  for (const ChildSummary& child : summary.children) {
    const SummaryFigures& f = child.figures;
    // Noted before children without a shortfall are skipped, so a coarse step on any child brings
    // in the closing note about round amounts.
    steps = steps || f.one_sum_now.step > 1 || f.level.step > 1;
    // A child without a shortfall gets zeros and no years, since there is no deposit window to
    // show.
    if (!f.shortfall()) {
      rows.push_back({{escaped(child_name(child)), "0", "", "0", "0", "", "no shortfall"}});
      continue;
    }
    rows.push_back({{escaped(child_name(child)), escaped(deposit_words(f.one_sum_now)),
                     std::to_string(f.one_sum_now.window.from_year), escaped(deposit_words(f.level)),
                     f.level.yearly ? planning::monthly_text(*f.level.yearly) : "", escaped(years_words(f.level)),
                     f.level.to_student_account ? "student" : "parental"}});
  }
  if (summary.children.size() > 1) {
    // Taken from the first year of the schedule, not from the family's level figure, so that it
    // agrees with the note below the table.
    const std::string first_year = summary.level_schedule.empty() ? "" : whole_units(summary.level_schedule[0].deposit);
    rows.push_back({{"Family", family.shortfall() ? escaped(deposit_words(family.one_sum_now)) : "0",
                     std::to_string(family.one_sum_now.window.from_year),
                     family.shortfall() && family.level.yearly ? first_year : family.shortfall() ? "\u2013" : "0",
                     family.shortfall() && family.level.yearly && !summary.level_schedule.empty()
                         ? planning::monthly_text(summary.level_schedule[0].deposit)
                         : "",
                     escaped(years_words(family.level)),
                     family.level.both_accounts ? "both" : family.level.to_student_account ? "student" : "parental"},
                    true});
  }
  t.table(closing, rows);
  std::string notes =
      "One sum: a single deposit in the year shown. Or a year: the same deposit every year shown, added to the "
      "plan's own; a month is a twelfth of it, rounded up, for budgeting (the model is yearly). The family's "
      "yearly figure is what the children's add up to in the first year";
  if (summary.level_schedule.size() > 1) {
    notes += "; it falls as each child's deposits end:";
    for (const planning::FamilyYear& y : summary.level_schedule) {
      // Lists a year only when its deposit differs from the year before. Deposits of 5,000, 5,000
      // and 3,000 from 2030 give entries for 2030 and 2032. The first year is tested by address so
      // that &y - 1 is never taken in front of the first element; this needs the years to lie side
      // by side in memory.
      if (&y != &summary.level_schedule.front() && y.deposit == (&y - 1)->deposit) continue;
      notes += " " + whole_units(y.deposit) + " from " + std::to_string(y.year) + ",";
    }
    // Drops the comma after the last entry. There is one to drop because the first year is always
    // listed.
    notes.pop_back();
  }
  notes += ". The share paid is (costs when paid - what is left unpaid) / costs when paid.";
  if (steps) notes += " Above 99,999 a year the record files hold only round amounts, so such a deposit is in steps of 1,000 or more.";
  t.paragraph(escaped(notes), 9, 6, 0, true);
  t.end_page();
}

std::string points_text(const SummaryFigures& f, const SummaryFigures& base) {
  // Points can only be compared when both sides have a share; otherwise the cell stays blank.
  if (!f.funded_share || !base.funded_share) return "";
  return planning::share_points_text(*f.funded_share, *base.funded_share);
}

void scenario_pages(Typesetter& t, const planning::Comparison& comparison) {
  t.heading("Scenarios", 16);
  const planning::ScenarioSummary& base = comparison.rows.front();
  // The plan as written is itself a row, so a single row means there are no scenarios.
  if (comparison.rows.size() == 1) {
    t.paragraph("The plan has no scenarios: [[scenarios]] tables in the plan file add what-ifs (another "
                "inflation, a school type, saving later, a sum now) to compare with it.",
                kBodySize, 10);
  } else {
    t.paragraph(escaped("The plan as written and each of its scenarios: the plan with only the values named "
                        "changed. Under each figure, its difference to the plan as written."),
                kBodySize, 10);
  }
  const double w = t.width();
  const std::vector<Column> columns = {{"", w * 0.24},
                                       {"Funded share", w * 0.13, true},
                                       {"Shortfall (-) or surplus (+)", w * 0.19, true},
                                       {"Level deposit a year", w * 0.16, true},
                                       {"A month", w * 0.11, true},
                                       {"Years", w * 0.17, true}};
  std::vector<Row> rows;
  for (const planning::ScenarioSummary& row : comparison.rows) {
    std::string title = "<b>" + escaped(row.name) + "</b>";
    if (!row.changes.empty()) {
      std::string changes;
      for (const std::string& change : row.changes) changes += (changes.empty() ? "" : "; ") + change;
      // The changes go on a second line of the title cell in smaller type. Each piece of text is
      // escaped on its own, so the span tag still works.
      title += "\n<span size=\"smaller\">" + escaped(changes) + "</span>";
    }
    // A single cell, so the scenario's name and changes run across the whole table above its
    // figures.
    rows.push_back({{title}});
    // Adds a row of figures and, for a scenario, a grey row below it with the differences to the
    // base figures b. A yearly deposit that is impossible reads just "none" here, as the full
    // reason would not suit a narrow column.
    const auto add = [&](const std::string& label, const SummaryFigures& f, const SummaryFigures& b, bool bold,
                         bool show_years) {
      const ClosingDeposit& d = f.level;
      rows.push_back({{escaped(label), share_cell(f), balance_cell(f),
                       f.shortfall() ? escaped(d.impossible ? std::string("none") : deposit_words(d)) : "0",
                       f.shortfall() && d.yearly ? planning::monthly_text(*d.yearly) : "",
                       show_years && f.shortfall() ? escaped(years_words(d)) : ""},
                      bold});
      // The base row would only be compared with itself, so it gets no difference row.
      if (row.base) return;
      std::string yearly, monthly;
      // A difference needs a yearly deposit on both sides; if either has none, both cells stay
      // blank.
      if (d.yearly && b.level.yearly) {
        yearly = signed_units(*d.yearly - *b.level.yearly);
        // Subtracts the two monthly budgets instead of taking a twelfth of the yearly difference,
        // so it matches the months printed above. With twelfths rounded up to whole units, 1,000
        // and 1,005 a year both give 84 a month: no change, where a twelfth of 5 would show 1.
        monthly = signed_units(planning::budget_monthly(*d.yearly) - planning::budget_monthly(*b.level.yearly));
      }
      rows.push_back({{"", points_text(f, b), signed_units(f.balance - b.balance), yearly, monthly, ""}, false, true});
    };
    // Children are matched to the base by index, so a scenario must have no more children than the
    // plan as written, and in the same order.
    for (std::size_t c = 0; c < row.summary.children.size(); ++c) {
      add("  " + child_name(row.summary.children[c]), row.summary.children[c].figures,
          base.summary.children[c].figures, false, true);
    }
    if (row.summary.children.size() > 1) add("  Family", row.summary.family, base.summary.family, true, false);
  }
  t.table(columns, rows);
  t.paragraph(escaped("Grey lines: the difference to the plan as written (the share in points). The family's "
                      "level deposit is what the children's add up to in the first year."),
              9, 6, 0, true);
  t.end_page();
}

// A target chance as it was set: 0.9 reads 90 %, 0.855 reads 85.5 %.
std::string target_words(double target) {
  char text[32];
  // Rounds the percentage to four decimals, and %g then drops trailing zeros: 0.123456 becomes
  // 123456 / 1e4 = 12.3456.
  std::snprintf(text, sizeof text, "%g", std::round(target * 1e6) / 1e4);
  return std::string(text) + " %";
}

// The plan's and each scenario's chance over the market paths, and each
// child's extra deposit a year for the target chance: the workbench's
// scenario table's chance columns.
void chance_pages(Typesetter& t, const planning::Comparison& comparison, const std::vector<ScenarioChance>& chances) {
  // The first run is the plan's own, and its settings are the ones quoted in the introduction. The
  // list must hold at least one run; the caller skips these pages when it is empty.
  const risk::RiskSettings& plan_settings = chances.front().report.settings;
  t.heading("How likely each one is to pay", 16);
  t.paragraph(escaped("The plan as written and each scenario over " + whole_units(static_cast<double>(plan_settings.paths)) +
                      " market paths (seed " + std::to_string(plan_settings.market.seed) +
                      "): yearly returns and cost inflation vary around the plan's rates. The chance is that of "
                      "every school year paid in full; the extra deposit a year, on top of the plan's own, is the "
                      "smallest that reaches the target chance of " + target_words(plan_settings.target) + "."),
              kBodySize, 10);
  const double w = t.width();
  const std::vector<Column> columns = {{"", w * 0.34},
                                       {"Chance paid in full", w * 0.18, true},
                                       {"Extra a year for the target chance", w * 0.22, true},
                                       {"A month", w * 0.11, true},
                                       {"Years", w * 0.15, true}};
  std::vector<Row> rows;
  for (std::size_t i = 0; i < chances.size(); ++i) {
    const risk::RiskReport& report = chances[i].report;
    std::string title = "<b>" + escaped(comparison.rows[i].name) + "</b>";
    // The introduction states only the plan's paths and target, so a run that differs in either
    // says so in its title.
    if (report.settings.target != plan_settings.target || report.settings.paths != plan_settings.paths) {
      title += escaped(" (its own: " + whole_units(static_cast<double>(report.settings.paths)) + " paths, target " +
                       target_words(report.settings.target) + ")");
    }
    rows.push_back({{title}});
    for (const risk::ChildRisk& child : report.children) {
      const risk::DepositAnswer& d = child.deposit;
      std::string yearly, monthly, years;
      // An unsolved deposit leaves all its cells blank. Otherwise reachability is tested before
      // the amount, so that an amount of 0 is read as "none needed" only when the target can be
      // reached.
      if (d.solved) {
        years = planning::years_text(d.window.from_year, d.window.to_year);
        if (!d.reachable) {
          yearly = "none reaches it";
        } else if (d.per_year == 0) {
          yearly = "none needed";
        } else {
          yearly = whole_units(d.per_year);
          monthly = planning::monthly_text(d.per_year);
        }
      }
      // Risk results number children from 1, so child 1 is at index 0. The name comes from the
      // comparison's row for the same run.
      const ChildSummary& named = comparison.rows[i].summary.children[static_cast<std::size_t>(child.child - 1)];
      rows.push_back({{escaped("  " + child_name(named)), planning::chance_text(child.chance), escaped(yearly), monthly,
                       escaped(years)}});
    }
    if (report.children.size() > 1) {
      // Only a chance is shown for the family; the extra deposits are worked out per child.
      rows.push_back({{"  Family", planning::chance_text(report.family.chance), "", "", ""}, true});
    }
  }
  t.table(columns, rows);
  t.paragraph(escaped("The family's chance is that of every child's every school year paid. A month is a twelfth "
                      "of the year's deposit, rounded up, for budgeting (the model is yearly). These chances are "
                      "of the model's market paths, not a promise of what the markets do."),
              9, 6, 0, true);
  t.end_page();
}

// The PDF goes into a string through cairo's stream writer.
cairo_status_t append_to(void* closure, const unsigned char* data, unsigned int length) {
  // Cairo calls this repeatedly with pieces of the file in order. The closure is the result's pdf
  // string, which must stay at the same address until the surface is finished.
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

std::string creation_date(const CalendarDate& d) {
  char text[32];
  // Midnight UTC in the ISO 8601 form that cairo expects for PDF dates, built from the given date
  // without reading the clock.
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT00:00:00Z", d.year, d.month, d.day);
  return text;
}

}  // namespace

struct ReportFonts::Fonts {
  // A new map of its own, not Pango's shared default, holding one reference that the destructor
  // gives back.
  PangoFontMap* map = pango_cairo_font_map_new();
  ~Fonts() { g_object_unref(map); }
};

// The constructor and destructor are defined here, where Fonts is a complete type; the owning
// pointer could not delete it otherwise.
ReportFonts::ReportFonts() : fonts_(std::make_unique<Fonts>()) {}
ReportFonts::~ReportFonts() = default;

ClientReport make_client_report(const PlanDocument& document, const ReportOptions& options) {
  // The plan as every other command checks it: the report program's
  // refusals and the scenarios' errors stop the report.
  const planning::CheckedPlan checked = planning::check_plan(document, options.date);
  // All error messages are joined with "; " and thrown together, so the user sees every problem in
  // one run.
  if (checked.errors() > 0) {
    std::string messages;
    for (const planning::PlanCheck& check : checked.checks) {
      if (check.level == planning::CheckLevel::error) messages += (messages.empty() ? "" : "; ") + check.message;
    }
    throw ClientReportError(messages);
  }
  planning::Comparison comparison;
  try {
    comparison = planning::compare_scenarios(document, options.date);
  } catch (const planning::ScenarioError& e) {
    throw ClientReportError(e.what());
  }
  ClientReport out;
  // Errors have already thrown by now, so what is left of the checks goes out as warnings.
  for (const planning::PlanCheck& check : checked.checks) out.warnings.push_back(check.message);
  // The chances: each run as `zorplan risk` (with --scenario NAME) runs it
  // with the plan's own risk settings, so the figures are those.
  std::vector<ScenarioChance> chances;
  // A plan without children has no chances to work out; the list stays empty and the chance pages
  // are left out.
  if (!checked.plan.children.empty()) {
    try {
      for (std::size_t i = 0; i < comparison.rows.size(); ++i) {
        // Rows follow the order of the document's scenarios after the plan itself, so row 1 is
        // scenarios[0]. The base row runs the document unchanged.
        const PlanDocument run = comparison.rows[i].base
                                     ? document
                                     : risk::scenario_document(document, document.scenarios[i - 1].name);
        risk::RiskSettings settings = risk::risk_settings_of(run);
        settings.workers = options.risk_workers;
        ScenarioChance chance{risk::run_risk(resolve_plan(run, options.date), options.date, settings)};
        // The same figures are kept twice: in the result for the caller, and in the full report
        // for the typeset pages.
        ReportChance& figures = out.chances.emplace_back();
        figures.name = comparison.rows[i].name;
        figures.family = chance.report.family.chance;
        for (const risk::ChildRisk& child : chance.report.children) {
          figures.children.push_back(child.chance);
          // A target that cannot be reached is stored as no value, which keeps it apart from 0,
          // meaning no extra deposit is needed.
          figures.per_year.push_back(child.deposit.reachable ? std::optional(child.deposit.per_year) : std::nullopt);
        }
        // Moved only after its figures have been copied into the result above.
        chances.push_back(std::move(chance));
      }
    } catch (const std::exception& e) {
      throw ClientReportError(std::string("the chances cannot be worked out: ") + e.what());
    }
  }
  // The exact report: the plan through the one encoder, run in memory.
  const PlanFiles files = encode_plan(checked.plan);
  try {
    // These bytes are both returned to the caller and printed as the exact pages at the end of the
    // PDF.
    out.printer_bytes = run_report_in_memory(files, options.date);
  } catch (const std::exception& e) {
    throw ClientReportError(std::string("the report program stops: ") + e.what());
  }

  // For the family's name the document comes first and the option is only a fallback. Planner and
  // firm work the other way round: an option that is set wins over the document.
  out.family_name = document.client.family_name.value_or(options.fallback_family_name);
  const std::string planner = options.planner.value_or(document.client.planner.value_or(""));
  const std::string firm = options.firm.value_or(document.client.firm.value_or(""));
  // Gives "planner, firm" when both are known, the one that is known otherwise, and nothing when
  // neither is; the cover and the author metadata then leave it out.
  const std::string prepared_by = planner.empty() ? firm : firm.empty() ? planner : planner + ", " + firm;

  // The surface keeps a pointer to out.pdf and writes to it as pages are made, so out must not be
  // moved before the surface is finished.
  cairo_surface_t* surface =
      cairo_pdf_surface_create_for_stream(append_to, &out.pdf, options.paper.width_points, options.paper.height_points);
  cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_TITLE,
                                 ("Education funding plan: " + out.family_name).c_str());
  if (!prepared_by.empty()) cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_AUTHOR, prepared_by.c_str());
  cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_CREATOR, "zorplan report");
  // The report's date is the one time the PDF carries.
  cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_CREATE_DATE, creation_date(options.date).c_str());
  cairo_t* cr = cairo_create(surface);
  // Neither handle frees itself, so this must run exactly once on each way out: in the catch block
  // or after the try.
  const auto release = [&] {
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
  };
  try {
    // Declared outside the inner block so that fonts made here outlive the Typesetter that uses
    // them. Fonts passed in the options are used instead when given.
    std::optional<ReportFonts> own_fonts;
    ReportFonts& fonts = options.fonts ? *options.fonts : own_fonts.emplace();
    {
      Typesetter t(cr, options.paper, out.family_name + "  \u00b7  " + long_date(options.date), fonts.fonts().map);
      cover(t, out.family_name, prepared_by, comparison, checked.plan);
      summary_pages(t, comparison.rows.front().summary);
      scenario_pages(t, comparison);
      if (!chances.empty()) chance_pages(t, comparison, chances);
      // Read after the last section has ended its page, so it counts the typeset pages and none of
      // the exact ones.
      out.typeset_pages = t.pages();
    }
    tools::PrinterPageArtist artist(cr, options.paper);
    // The printer hands over finished pages one at a time. Each is drawn on the same context and
    // shown at once, so the exact pages follow the typeset ones and have no typeset footer.
    tools::LinePrinter printer(tools::lines_per_page(options.paper), [&](const tools::PrintedPage& page) {
      artist.draw(page);
      cairo_show_page(cr);
      ++out.exact_pages;
    });
    printer.print(out.printer_bytes);
    printer.finish();
    // Finishing makes cairo write the rest of the file through append_to, so out.pdf is complete
    // only from here. It comes before the status check so that a failure while writing is caught
    // too.
    cairo_surface_finish(surface);
    // Cairo does not throw; an error sticks to the context or the surface. One check at the end
    // therefore also catches a failure in earlier drawing.
    if (cairo_status(cr) != CAIRO_STATUS_SUCCESS || cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
      throw std::runtime_error(std::string("the PDF cannot be made: ") +
                               cairo_status_to_string(cairo_surface_status(surface)));
    }
  } catch (...) {
    // Frees the cairo objects whatever was thrown, then passes the same exception on with its type
    // intact.
    release();
    throw;
  }
  release();
  return out;
}

}  // namespace zor::clientreport
