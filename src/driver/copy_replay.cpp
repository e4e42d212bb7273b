#include "driver/copy_replay.h"

#include <utility>

namespace zor {

CopyReplay::CopyReplay(std::int16_t copies, bool copies_repeat_alike, PrinterSink& sink, Keyboard& keyboard,
                       Pagination& pagination)
    : active_(copies_repeat_alike && copies > 1),
      copies_left_(copies < 1 ? std::int16_t{1} : copies),
      sink_(sink),
      keyboard_(keyboard),
      pagination_(pagination) {}

PrinterSink& CopyReplay::sink() { return active_ ? static_cast<PrinterSink&>(recorder_) : sink_; }

Keyboard& CopyReplay::keyboard() { return active_ ? static_cast<Keyboard&>(recorder_) : keyboard_; }

void CopyReplay::print_copy(const PrinterChannel& printer, int children, const CopySteps& steps) {
  const bool more_copies_follow = --copies_left_ > 0;
  if (children == 0) return;
  if (!active_) {
    for (int c = 1; c <= children; ++c) steps.project(c, steps.read(c));
    steps.report();
    return;
  }

  // Children 1 to `unprojected` read the recorded records; they are
  // projected only when the copy turns out to differ.
  bool same_as_record = complete_ && records_.size() == static_cast<std::size_t>(children);
  int unprojected = 0;
  std::vector<Records> loaded;
  const auto project_unprojected = [&] {
    for (int c = 1; c <= unprojected; ++c) steps.project(c, loaded[static_cast<std::size_t>(c - 1)]);
    unprojected = 0;
  };
  for (int c = 1; c <= children; ++c) {
    loaded.push_back(steps.read(c));
    if (same_as_record && loaded.back() == records_[static_cast<std::size_t>(c - 1)]) {
      ++unprojected;
      continue;
    }
    same_as_record = false;
    project_unprojected();
    steps.project(c, loaded.back());
  }

  const PrinterState start{printer.column(), pagination_};
  if (same_as_record && start == start_) {
    repeat();
    return;
  }
  project_unprojected();
  if (!more_copies_follow) {
    steps.report();
    return;
  }
  start_recording(std::move(loaded), start, printer);
  try {
    steps.report();
  } catch (...) {
    drop_recording();
    throw;
  }
  finish_recording();
}

void CopyReplay::start_recording(std::vector<Records> records, const PrinterState& start,
                                 const PrinterChannel& printer) {
  drop_recording();
  records_ = std::move(records);
  start_ = start;
  recorded_printer_ = &printer;
  column_kept_ = true;
}

// A repeat hands the recorded bytes to the sink and leaves the printer
// channel as it is: the copy is kept only when the channel's column at its
// end and at every look at the keyboard (where the escape key would end it)
// is the column it began in, so that the channel is where the recorded copy
// left it. Other copies are computed every time.
void CopyReplay::finish_recording() {
  if (!recorded_printer_) return;
  complete_ = column_kept_ && recorded_printer_->column() == start_.column;
  recorded_printer_ = nullptr;
  end_pagination_ = pagination_;
  if (!complete_) drop_recording();
}

void CopyReplay::drop_recording() {
  recorded_printer_ = nullptr;
  complete_ = false;
  bytes_.clear();
  events_.clear();
  records_.clear();
}

void CopyReplay::repeat() {
  std::size_t bytes_start = 0;
  for (std::size_t e = 0; e < events_.size(); ++e) {
    const Event& event = events_[e];
    switch (event.kind) {
      case Event::Kind::write:
        try {
          sink_.write(std::string_view(bytes_).substr(bytes_start, event.bytes_end - bytes_start));
        } catch (...) {
          // The channel tells the sink of a page end whose bytes it refused
          // at its next hand-over; so does this.
          page_end_owed_ = e + 1 < events_.size() && events_[e + 1].kind == Event::Kind::page_end;
          throw;
        }
        bytes_start = event.bytes_end;
        break;
      case Event::Kind::page_end:
        sink_.page_end();
        break;
      case Event::Kind::flush:
        sink_.flush();
        break;
      case Event::Kind::poll:
        if (escape_key_pressed(keyboard_)) {
          pagination_ = event.pagination;
          throw EscapePressed{};
        }
        break;
    }
  }
  pagination_ = end_pagination_;
}

void CopyReplay::tell_owed_page_end() {
  if (!page_end_owed_) return;
  page_end_owed_ = false;
  sink_.page_end();
}

void CopyReplay::Recorder::refuse_inputs(const std::vector<std::string>& names) { replay_.sink_.refuse_inputs(names); }

void CopyReplay::note_write(std::string_view bytes) {
  bytes_.append(bytes);
  events_.push_back({Event::Kind::write, bytes_.size(), {}});
}

void CopyReplay::Recorder::write(std::string_view bytes) {
  if (replay_.recorded_printer_) replay_.note_write(bytes);
  replay_.sink_.write(bytes);
}

void CopyReplay::Recorder::page_end() {
  if (replay_.recorded_printer_) replay_.events_.push_back({Event::Kind::page_end, 0, {}});
  replay_.page_end_owed_ = false;
  replay_.sink_.page_end();
}

void CopyReplay::Recorder::flush() {
  if (replay_.recorded_printer_) replay_.events_.push_back({Event::Kind::flush, 0, {}});
  replay_.tell_owed_page_end();
  replay_.sink_.flush();
}

void CopyReplay::Recorder::close() {
  replay_.tell_owed_page_end();
  replay_.sink_.close();
}

std::string CopyReplay::Recorder::poll_key() {
  if (const PrinterChannel* printer = replay_.recorded_printer_) {
    replay_.events_.push_back({Event::Kind::poll, 0, replay_.pagination_});
    if (printer->column() != replay_.start_.column) replay_.column_kept_ = false;
  }
  return replay_.keyboard_.poll_key();
}

}  // namespace zor
