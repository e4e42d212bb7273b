#include "background/background_documents.h"

#include <memory>

#include "background/document_reader.h"
#include "base/run_error.h"

namespace zor {
namespace {

constexpr int kBackgroundStatusRow = 8;
constexpr int kBackgroundStatusColumn = 24;

// The probe: a document is looked at as a file of 5-byte records.
constexpr int kProbeRecordLength = 5;
constexpr const char* kProbeFill = "ZZZZZ";

constexpr int kDocumentLineColumn = 8;
constexpr int kMostLinesPerDocument = 5000;
// Documents 1 to 39: 56 lines to a page, blank lines up to line 58, then
// the footer.
constexpr int kLinesPerPage = 56;
constexpr int kFillThroughLine = 58;
constexpr int kFooterColumn = 37;
constexpr const char* kFooterBefore = "- ";
constexpr const char* kFooterAfter = " -";

// The pages of documents 1 to 39 and the one page-number sequence they share.
class DocumentPages {
 public:
  DocumentPages(PrinterChannel& printer, Pagination& pagination) : printer_(printer), pagination_(pagination) {}

  void start_page() { pagination_.line_counter = 1; }

  void count_line() { ++pagination_.line_counter; }

  bool page_full() const { return pagination_.line_counter > kLinesPerPage; }

  // The document page end. Document 0 only gets its form feed; the others
  // fill their page to line 58, print the footer -··n··- from column 37 and
  // two blank lines before the form feed.
  void page_end(std::int16_t document_number) {
    if (document_number > 0) {
      for (int fill = pagination_.line_counter; fill <= kFillThroughLine; ++fill) printer_.print().end();
      printer_.print().at(kFooterColumn).text(kFooterBefore).number(document_page_number_).text(kFooterAfter).end();
      ++document_page_number_;
      printer_.print().end();
      printer_.print().end();
    }
    printer_.print().form_feed().keep();
    start_page();
  }

 private:
  PrinterChannel& printer_;
  Pagination& pagination_;
  std::int16_t document_page_number_ = 1;
};

// Opens the document as a file of 5-byte records (which creates a missing
// one) and takes its length. True when the document holds something to
// print. An empty document is deleted: one that the open has just created
// gets "ZZZZZ" as record 1 first, so that a missing number leaves nothing
// behind and fails as it always has where such a file cannot be written;
// a document that was there empty is deleted without being written into,
// so that a deletion that fails (a write-protected folder) leaves it as it
// was. One whose permissions allow no writing ends the run as the write
// into it would have.
bool probe_document(FileSystem& files, const std::string& name) {
  std::unique_ptr<RecordFile> probe = files.open_records(name, kProbeRecordLength);
  const std::int64_t length = probe->length_in_bytes();
  // A single byte makes a document (a length below one record included).
  if (length > 0) {
    probe->close();
    return true;
  }
  if (probe->created()) {
    try {
      probe->write_record(1, kProbeFill);
    } catch (const RunError&) {
      // The file this probe created goes again before the run ends.
      probe->close();
      try {
        files.remove(name);
      } catch (const RunError&) {
      }
      throw;
    }
  } else if (!probe->writable()) {
    probe->write_record(1, kProbeFill);  // fails as a write into such a file does
  }
  probe->close();
  files.remove(name);
  return false;
}

void show_status_line(BackgroundContext& context) {
  context.screen.locate(kBackgroundStatusRow, kBackgroundStatusColumn);
  context.screen.set_foreground(context.status_colour);
  context.screen.write_line(kBackgroundStatusLine);
}

}  // namespace

std::string document_file_name(std::int16_t document_number) {
  // The number text without its sign position.
  return number_text(document_number).substr(1) + ".DOC";
}

void print_background_documents(BackgroundContext& context) {
  if (context.close_child_files) context.close_child_files();
  show_status_line(context);

  PrinterChannel& printer = context.printer;
  DocumentPages pages(printer, context.pagination);
  printer.print().end();

  std::string line;
  for (std::int16_t document_number = 0; document_number <= kLastDocumentNumber; ++document_number) {
    const std::string name = document_file_name(document_number);
    if (!probe_document(context.files, name)) continue;

    pages.start_page();
    std::unique_ptr<ByteReader> input = context.files.open_input(name);
    DocumentReader reader(*input);
    for (int line_index = 1; line_index <= kMostLinesPerDocument; ++line_index) {
      if (reader.at_end()) break;
      // Read before the statement begins, so that a failing read prints
      // nothing of the line.
      const std::string_view text = reader.next_line(line);
      printer.print_line_at(kDocumentLineColumn, text, reader.last_line_plain());
      if (escape_key_pressed(context.keyboard)) {
        printer.print().form_feed().end();
        input->close();
        return;
      }
      pages.count_line();
      if (document_number > 0 && pages.page_full()) pages.page_end(document_number);
    }
    pages.page_end(document_number);
    input->close();
  }
}

}  // namespace zor
