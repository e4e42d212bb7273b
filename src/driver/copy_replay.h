#pragma once

// Every copy of the analysis is computed from the children and funding
// records and from nothing else that changes between copies, so a copy
// whose records are those of the first copy prints the first copy's bytes
// again. A copy that is computed while further copies follow is recorded as
// it is printed: every hand-over to the printer sink and every look at the
// keyboard, in their order. A later copy that reads the same records and
// starts its report pass from the same printer state repeats them: the sink
// gets the same bytes in the same pieces, with the same page ends, and the
// keyboard is asked at every page end as before, so the escape key ends the
// copy where it would have.
//
// It pays: the largest run (bench/whole-run.sh: 7 children of 51 plan
// years, 9 copies, 40 documents of 5,000 lines) takes 15.0 ms with it and
// 20.5 ms computing every copy (medians of 100 runs each, alternating, on
// one machine); the run of one copy does not use it.

#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "print/printer_output.h"

namespace zor {

class CopyRecord final : public DeliveryListener, public Keyboard {
 public:
  // The printer state a copy starts from; a copy is repeated only from the
  // state the recorded one started from.
  struct PrinterState {
    int column = 0;
    Pagination pagination;
    bool operator==(const PrinterState&) const = default;
  };

  CopyRecord(PrinterChannel& printer, Pagination& pagination, Keyboard& keyboard);
  CopyRecord(const CopyRecord&) = delete;
  CopyRecord& operator=(const CopyRecord&) = delete;
  ~CopyRecord() override;

  // The state of the printer now.
  PrinterState printer_state() const;

  // A child's funding and children records as a copy read them.
  struct Records {
    std::string funding;
    std::string children;
  };

  // Starts recording the report pass that begins now, of the copy that read
  // `records` (an earlier record is dropped); the keyboard to hand the pass
  // is this record.
  void start_recording(std::vector<Records> records);
  // The copy ended normally; its report pass began in the state `start`.
  void finish_recording(const PrinterState& start);
  // The copy ended otherwise (escape or error): nothing can be repeated.
  void drop_recording();

  // True when a whole copy is recorded.
  bool complete() const { return complete_; }
  // True when the copy's report pass began in this state.
  bool began_in(const PrinterState& state) const { return complete_ && state == start_; }
  std::size_t record_count() const { return records_.size(); }
  // True when the copy's record n (from 0) holds these records.
  bool same_records(std::size_t n, std::string_view funding, std::string_view children) const;
  std::string_view funding_record(std::size_t n) const { return records_[n].funding; }
  std::string_view children_record(std::size_t n) const { return records_[n].children; }

  // Prints the recorded copy again. Throws EscapePressed as the report pass
  // would, with the printer and pagination as they were at that page end.
  void repeat();

  // DeliveryListener: a hand-over to the sink while recording.
  void delivered(std::string_view bytes, bool page_end) override;
  // Keyboard: a look at the keyboard while recording.
  std::string poll_key() override;

 private:
  struct Event {
    bool keyboard;          // a look at the keyboard, else a delivery
    bool page_end;          // a delivery that ended a page
    std::size_t bytes_end;  // end of the delivery's bytes in bytes_
    PrinterState state;     // after the delivery, or at the look at the keyboard
  };

  PrinterChannel& printer_;
  Pagination& pagination_;
  Keyboard& keyboard_;
  bool recording_ = false;
  bool complete_ = false;
  PrinterState start_;
  PrinterState end_;
  std::string bytes_;
  std::vector<Event> events_;
  std::vector<Records> records_;
};

}  // namespace zor
