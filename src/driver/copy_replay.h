#pragma once

// Every copy of the analysis is computed from the children and funding
// records and from nothing else that changes between copies, so a copy
// whose records are those of an earlier copy prints that copy's bytes
// again. A copy that is computed while further copies follow is recorded as
// it is printed: every hand-over to the printer sink and every look at the
// keyboard, in their order. A later copy that reads the same records and
// starts its report pass from the same printer state repeats them: the sink
// gets the same bytes in the same pieces, with the same page ends, and the
// keyboard is asked at every page end as before, so the escape key ends the
// copy where it would have. The children whose records are those of the
// recorded copy are projected only when the copy turns out to differ.
//
// It pays: the largest run (bench/largest-run-files: 7 children of 51 plan
// years, 9 copies, 40 documents of 5,000 lines) takes 17.3 ms with it and
// 22.2 ms computing every copy, printer to /dev/null (25.5 and 30.0 ms to a
// file; medians of 100 runs each, alternating, bench/side-by-side.sh), and
// 85 and 119 million instructions (cachegrind). The run of one copy does
// not use it.
//
// All of it stays here: the driver hands every copy to print_copy(), and
// the printer channel and the report pass see an ordinary sink and
// keyboard.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "print/printer_output.h"

namespace zor {

class CopyReplay {
 public:
  // A child's funding and children records as a copy read them.
  struct Records {
    std::string funding;
    std::string children;
    bool operator==(const Records&) const = default;
  };

  // The steps of one copy, as the driver carries them out.
  struct CopySteps {
    std::function<Records(int child)> read;  // child 1, 2, ... in file order
    std::function<void(int child, const Records&)> project;
    std::function<void()> report;  // the report preparation and the report pass
  };

  // For a run of `copies` copies (0 counts as 1). Copies are recorded and
  // repeated only when `copies_repeat_alike` (the run's steps compute a copy
  // from its records alone) and more than one copy is printed; otherwise
  // every copy is computed, and sink() and keyboard() are the platform's.
  CopyReplay(std::int16_t copies, bool copies_repeat_alike, PrinterSink& sink, Keyboard& keyboard,
             Pagination& pagination);
  CopyReplay(const CopyReplay&) = delete;
  CopyReplay& operator=(const CopyReplay&) = delete;

  // The sink the run's printer channel prints into, and the keyboard the
  // report pass looks at.
  PrinterSink& sink();
  Keyboard& keyboard();

  // The next copy of the run, of `children` children (none: nothing is
  // read or printed), printed through `printer`, whose channel prints into
  // sink(): each child's records read and projected in file order, then the
  // report; or, when the records are those of the recorded copy and the
  // printer and pagination are where they were when it began, the recorded
  // bytes again. Throws what the steps throw, and EscapePressed where the
  // report pass would, with the pagination as it was at that page end.
  void print_copy(const PrinterChannel& printer, int children, const CopySteps& steps);

 private:
  // The printer state a copy starts from.
  struct PrinterState {
    int column = 0;
    Pagination pagination;
    bool operator==(const PrinterState&) const = default;
  };
  struct Event {
    enum class Kind { write, page_end, flush, poll };
    Kind kind;
    std::size_t bytes_end;  // a write: the end of its bytes in bytes_
    Pagination pagination;  // a poll: the pagination at that look
  };

  // Stands between the channel and the platform's sink, and between the
  // report pass and the keyboard; notes every call while a copy is
  // recorded.
  class Recorder final : public PrinterSink, public Keyboard {
   public:
    explicit Recorder(CopyReplay& replay) : replay_(replay) {}
    void refuse_inputs(const std::vector<std::string>& names) override;
    void write(std::string_view bytes) override;
    void page_end() override;
    void flush() override;
    void close() override;
    std::string poll_key() override;

   private:
    CopyReplay& replay_;
  };

  void start_recording(std::vector<Records> records, const PrinterState& start, const PrinterChannel& printer);
  void finish_recording();
  void drop_recording();
  void note_write(std::string_view bytes);
  // Prints the recorded copy again.
  void repeat();
  // The platform's sink told of a page end that a failed hand-over left
  // untold, at the next flush or close, as the channel tells it.
  void tell_owed_page_end();

  const bool active_;
  std::int16_t copies_left_;
  PrinterSink& sink_;
  Keyboard& keyboard_;
  Pagination& pagination_;
  Recorder recorder_{*this};

  const PrinterChannel* recorded_printer_ = nullptr;  // while recording
  bool column_kept_ = true;  // every look at the keyboard so far found the start column
  bool complete_ = false;
  bool page_end_owed_ = false;
  PrinterState start_;
  Pagination end_pagination_;
  std::string bytes_;
  std::vector<Event> events_;
  std::vector<Records> records_;
};

}  // namespace zor
