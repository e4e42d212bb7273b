/*
 * Keeps files as strings in the table of a MemoryFiles object, reached as records or as a stream
 * of bytes, and checks screen colours without drawing. Record files hold only a name and work on
 * the shared table, so a write through one is seen at once by others open on that name. A byte
 * reader works on a copy taken when it is opened. A missing input file or an illegal colour ends
 * in a RunError.
 */
#include "platform/memory_files.h"

#include <algorithm>
#include <utility>

#include "base/run_error.h"
#include "platform/screen_colours.h"

namespace zor {
namespace {

class MemoryRecordFile : public RecordFile {
 public:
  // Keeps a reference to the MemoryFiles object, which must outlive it.
  MemoryRecordFile(MemoryFiles& files, std::string name, int record_length, bool created)
      : files_(files), name_(std::move(name)), record_length_(record_length), created_(created) {}

  std::string read_record(std::int64_t n) override {
    // Indexing makes an empty entry again if the name was removed after opening.
    const std::string& data_ = files_.files[name_];
    std::string out(static_cast<std::size_t>(record_length_), '\0');
    // Records count from 1: with a length of 128, record 3 starts at byte 256. Bytes past the end
    // read as NUL, so the result always has the full record length.
    const std::int64_t start = (n - 1) * record_length_;
    for (int i = 0; i < record_length_; ++i) {
      const std::int64_t at = start + i;
      if (at >= 0 && at < static_cast<std::int64_t>(data_.size())) {
        out[static_cast<std::size_t>(i)] = data_[static_cast<std::size_t>(at)];
      }
    }
    return out;
  }

  void write_record(std::int64_t n, std::string_view data) override {
    std::string& data_ = files_.files[name_];
    const auto start = static_cast<std::size_t>((n - 1) * record_length_);
    const auto length = static_cast<std::size_t>(record_length_);
    // A write beyond the end fills the gap with NUL bytes.
    if (data_.size() < start + length) data_.resize(start + length, '\0');
    std::string record(data.substr(0, length));
    // Short data is padded, so that nothing of the old record remains behind it.
    record.resize(length, '\0');
    data_.replace(start, record.size(), record);
  }

  std::int64_t length_in_bytes() override { return static_cast<std::int64_t>(files_.files[name_].size()); }
  void close() override {}
  bool created() const override { return created_; }

 private:
  // The file is looked up at every access, as a name on a disk would be.
  MemoryFiles& files_;
  std::string name_;
  int record_length_;
  bool created_;
};

class MemoryByteReader : public ByteReader {
 public:
  explicit MemoryByteReader(std::string data) : data_(std::move(data)) {}
  std::size_t read_bytes(char* into, std::size_t most) override {
    // The position never passes the size, so the subtraction cannot wrap; at the end it gives 0.
    const std::size_t take = std::min(most, data_.size() - at_);
    data_.copy(into, take, at_);
    at_ += take;
    return take;
  }
  void close() override {}

 private:
  std::string data_;
  std::size_t at_ = 0;
};

}  // namespace

std::unique_ptr<RecordFile> MemoryFiles::open_records(const std::string& name, int record_length) {
  // An existing entry keeps its content and gives false here.
  const bool created = files.try_emplace(name).second;  // a missing file is created empty
  return std::make_unique<MemoryRecordFile>(*this, name, record_length, created);
}

std::unique_ptr<ByteReader> MemoryFiles::open_input(const std::string& name) {
  const auto it = files.find(name);
  if (it == files.end()) throw RunError(messages::kFileNotFound);
  return std::make_unique<MemoryByteReader>(it->second);
}

void MemoryFiles::remove(const std::string& name) {
  if (!files.erase(name)) throw RunError(messages::kFileNotFound);
}

void check_colours(int foreground, int background, int border) {
  if (!screen_colours_fit(foreground, background, border)) throw RunError(messages::kIllegalFunctionCall);
}

void check_foreground(int foreground) {
  if (!screen_colour_fits(ScreenColour::foreground, foreground)) throw RunError(messages::kIllegalFunctionCall);
}

void NoScreen::set_colours(int foreground, int background, int border) {
  check_colours(foreground, background, border);
}

void NoScreen::set_foreground(int foreground) { check_foreground(foreground); }

}  // namespace zor
