#include "driver/copy_record.h"

#include <utility>

namespace zor {

CopyRecord::CopyRecord(PrinterChannel& printer, Pagination& pagination, Keyboard& keyboard)
    : printer_(printer), pagination_(pagination), keyboard_(keyboard) {}

CopyRecord::~CopyRecord() {
  if (recording_) printer_.set_delivery_listener(nullptr);
}

CopyRecord::PrinterState CopyRecord::printer_state() const { return {printer_.column(), pagination_}; }

void CopyRecord::start_recording(std::vector<Records> records) {
  drop_recording();
  records_ = std::move(records);
  recording_ = true;
  printer_.set_delivery_listener(this);
}

void CopyRecord::finish_recording(const PrinterState& start) {
  if (!recording_) return;
  printer_.set_delivery_listener(nullptr);
  recording_ = false;
  start_ = start;
  end_ = printer_state();
  complete_ = true;
}

void CopyRecord::drop_recording() {
  if (recording_) printer_.set_delivery_listener(nullptr);
  recording_ = false;
  complete_ = false;
  bytes_.clear();
  events_.clear();
  records_.clear();
}

bool CopyRecord::same_records(std::size_t n, std::string_view funding, std::string_view children) const {
  return n < records_.size() && records_[n].funding == funding && records_[n].children == children;
}

void CopyRecord::delivered(std::string_view bytes, bool page_end) {
  bytes_.append(bytes);
  // The column after the hand-over is the channel's column now: a
  // statement's bytes are all in the buffer before it is handed over.
  events_.push_back({false, page_end, bytes_.size(), printer_state()});
}

std::string CopyRecord::poll_key() {
  if (recording_) events_.push_back({true, false, bytes_.size(), printer_state()});
  return keyboard_.poll_key();
}

void CopyRecord::repeat() {
  std::size_t bytes_start = 0;
  for (const Event& event : events_) {
    if (event.keyboard) {
      if (escape_key_pressed(keyboard_)) {
        pagination_ = event.state.pagination;
        throw EscapePressed{};
      }
      continue;
    }
    printer_.deliver_again(std::string_view(bytes_).substr(bytes_start, event.bytes_end - bytes_start),
                           event.page_end, event.state.column);
    bytes_start = event.bytes_end;
  }
  pagination_ = end_.pagination;
}

}  // namespace zor
