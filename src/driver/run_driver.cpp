#include "driver/run_driver.h"

#include <cstdio>
#include <memory>
#include <ostream>
#include <utility>
#include <vector>

#include "driver/copy_replay.h"
#include "base/stored_numbers.h"
#include "base/run_error.h"
#include "base/terminal_text.h"
#include "print/printer_output.h"

namespace zor {
namespace {

constexpr const char* kMonthAbbreviations[12] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                                 "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};

// The children and funding files of the copy being printed; open from the
// start of a copy to its end (or, after the escape key, to the background
// documents or the finish step).
struct ChildFiles {
  std::unique_ptr<RecordFile> children;
  std::unique_ptr<RecordFile> funding;

  void open(FileSystem& files) {
    children = files.open_records(kChildrenFileName, kChildRecordLength);
    funding = files.open_records(kFundingFileName, kFundingRecordLength);
  }
  void close() {
    if (children) children->close();
    if (funding) funding->close();
    children.reset();
    funding.reset();
  }
};

// One copy of the analysis: every child read and projected in file order,
// the report preparation and the report pass, or the same bytes again from
// the record of an earlier copy (CopyReplay).
void print_copy(Platform& platform, const RunSteps& steps, ChildFiles& child_files, ChildPlanTables& tables,
                ReportContext& report, const ProjectionContext& projection, CopyReplay& copies) {
  child_files.open(platform.files);
  // A children file of more than 7 children is refused before anything of
  // the copy is printed.
  const std::int16_t count = number_of_children(child_files.children->length_in_bytes());
  tables.number_of_children = count;
  tables.current_year = projection.current_year;
  // Each copy's pages are numbered from 1.
  if (count != 0) report.pagination.page_number = 1;
  copies.print_copy(report.printer, count,
                    {[&](int c) {
                       return CopyReplay::Records{child_files.funding->read_record(c),
                                                  child_files.children->read_record(c)};
                     },
                     [&](int c, const CopyReplay::Records& records) {
                       steps.project_child(tables, c, FundingRecord(records.funding), records.children, projection);
                     },
                     [&] {
                       steps.prepare_report(tables);
                       steps.run_report_pass(tables, report);
                     }});
  child_files.close();
}

}  // namespace

std::string date_text(const CalendarDate& date) {
  if (date.month < 1 || date.month > 12 || date.day < 1 || date.day > 31 || date.year < 0 || date.year > 9999) {
    throw RunError(messages::kIllegalFunctionCall);
  }
  char text[16];
  std::snprintf(text, sizeof text, "%s-%02d-%04d", kMonthAbbreviations[date.month - 1], date.day, date.year);
  return text;
}

void run_report(Platform& platform, const RunSteps& steps) {
  // The printer is never one of the run's own input files: the three plan
  // files are refused before the master file is opened (which would create
  // a missing one), the documents once the settings say they are printed.
  platform.printer.refuse_inputs({kMasterFileName, kChildrenFileName, kFundingFileName});
  // The four pictures are fixed values of the printer output.
  auto master = platform.files.open_records(kMasterFileName, kMasterRecordLength);
  const RunSettings settings = decode_run_settings(master->read_record(1));
  if (settings.print_background == 1) {
    std::vector<std::string> documents;
    for (std::int16_t n = 0; n <= kLastDocumentNumber; ++n) documents.push_back(document_file_name(n));
    platform.printer.refuse_inputs(documents);
  }

  platform.screen.set_colours(settings.foreground_colour, settings.background_colour, settings.border_colour);
  platform.screen.clear();

  std::int16_t copies_left = settings.copies == 0 ? std::int16_t{1} : settings.copies;
  const CalendarDate today = platform.clock.today();
  const std::string date = date_text(today);
  ProjectionContext projection;
  projection.current_year = store_int16(today.year);
  projection.fall_spring = settled_fall_spring(settings.fall_spring);

  Pagination pagination;
  pagination.page_length = kPageLength;
  pagination.page_numbering = settings.page_numbering;
  // A further copy that reads the records of the last computed one prints
  // that copy's bytes again (see CopyReplay).
  CopyReplay copies(copies_left, steps.copies_repeat_alike, platform.printer, platform.keyboard, pagination);
  PrinterChannel printer(copies.sink());
  auto tables = std::make_unique<ChildPlanTables>();
  ChildFiles child_files;
  ReportContext report{printer, pagination, copies.keyboard(), *tables, date, projection.fall_spring};

  try {
    try {
      if (settings.print_analysis != 0) {
        platform.screen.set_foreground(settings.status_colour);
        platform.screen.locate(kStatusRow, kStatusColumn);
        platform.screen.write_line(kStatusLine);
        for (;;) {
          print_copy(platform, steps, child_files, *tables, report, projection, copies);
          if (copies_left < 2) break;
          --copies_left;
          steps.clear_for_next_copy(*tables);
        }
        if (settings.final_form_feed == 'E' || settings.final_form_feed == 'B') {
          printer.print().text(std::string(1, kFormFeed)).end();
        }
      }
    } catch (const EscapePressed&) {
      // The escape key at a page end: on to the end step.
    }

    // End step.
    if (settings.print_background == 1) {
      BackgroundContext background{printer,        pagination,          platform.keyboard,
                                   platform.files, platform.screen,     settings.status_colour,
                                   [&child_files] { child_files.close(); }};
      steps.print_background_documents(background);
    }

    // Finish step: every file closed, the closing string as the last bytes,
    // then the main program in place of this one. The printer is one device
    // for the whole run: it stays open from its first byte to the closing
    // string and is closed once, after it.
    child_files.close();
    master->close();
    // Printed as a text without a line end: a closing string that does not
    // fit on the rest of an open line starts a new one.
    printer.print().text(settings.closing_string).keep();
    printer.close();
  } catch (const RunError&) {
    // Whatever a statement had begun still reaches the printer.
    try {
      printer.flush();
    } catch (const RunError&) {
    }
    throw;
  }
  platform.program_starter.start_main_program();
}

int run_report_to_exit_status(Platform& platform, const RunSteps& steps, std::ostream& errors,
                              const std::function<void()>& on_error) {
  // A message may carry bytes of the plan (a child's name) or of the
  // command line (a file name): shown as terminal text, never as control
  // codes.
  const auto say = [&](const char* message) {
    errors << "zorrep: " << terminal_text(message) << '\n';
    errors.flush();
  };
  try {
    run_report(platform, steps);
    return 0;
  } catch (const RunRefused& refusal) {
    if (on_error) on_error();
    say(refusal.what());
    return 2;
  } catch (const RunError& error) {
    if (on_error) on_error();
    say(error.what());
    return 255;
  }
}

}  // namespace zor
