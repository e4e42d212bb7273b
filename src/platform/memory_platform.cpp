/*
 * Keeps record files, input files, printed bytes, key presses and screen calls in memory, and logs
 * what callers ask for. A record file works directly on the bytes stored under its name, so a
 * write shows in the next read, while an input file reads from its own copy taken at opening.
 * Failures are set up beforehand, by file name or by printed byte count, and surface as RunError.
 */
#include "platform/memory_platform.h"

#include <algorithm>

#include "base/run_error.h"
#include "platform/screen_colours.h"

namespace zor {
namespace {

// Holds no file bytes itself: reads, writes and length look the name up in the file system again,
// which must therefore outlive this object.
class MemoryRecordFile : public RecordFile {
 public:
  MemoryRecordFile(MemoryFileSystem& fs, std::string name, int record_length)
      : fs_(fs), name_(std::move(name)), record_length_(record_length) {}

  std::string read_record(std::int64_t n) override {
    std::string out(static_cast<std::size_t>(record_length_), '\0');
    const std::string& data = fs_.files[name_];
    // Records count from 1: with a length of 128, record 3 starts at byte 256.
    const std::int64_t start = (n - 1) * record_length_;
    for (int i = 0; i < record_length_; ++i) {
      const std::int64_t at = start + i;
      // Bytes past the end stay zero, so a record beyond the end still comes back at full length.
      if (at >= 0 && at < static_cast<std::int64_t>(data.size())) out[static_cast<std::size_t>(i)] = data[static_cast<std::size_t>(at)];
    }
    return out;
  }

  void write_record(std::int64_t n, std::string_view data) override {
    auto failing = fs_.failing.find(name_);
    if (failing != fs_.failing.end()) throw RunError(failing->second);
    std::string& file = fs_.files[name_];
    const auto start = static_cast<std::size_t>((n - 1) * record_length_);
    // Writing record 3 of length 10 to an empty file makes it 30 bytes, the first 20 zero.
    if (file.size() < start + static_cast<std::size_t>(record_length_)) file.resize(start + static_cast<std::size_t>(record_length_), '\0');
    // Longer data is cut and shorter data zero-filled, so the neighbouring records keep their
    // bytes.
    std::string record(data.substr(0, static_cast<std::size_t>(record_length_)));
    record.resize(static_cast<std::size_t>(record_length_), '\0');
    file.replace(start, record.size(), record);
  }

  std::int64_t length_in_bytes() override { return static_cast<std::int64_t>(fs_.files[name_].size()); }
  void close() override {}

 private:
  MemoryFileSystem& fs_;
  std::string name_;
  int record_length_;
};

class MemoryByteReader : public ByteReader {
 public:
  explicit MemoryByteReader(std::string data) : data_(std::move(data)) {}
  int next_byte() override {
    if (at_ >= data_.size()) return -1;
    // Without the unsigned cast, byte 255 could come out as -1, the end mark.
    return static_cast<unsigned char>(data_[at_++]);
  }
  void close() override {}

 private:
  std::string data_;
  std::size_t at_ = 0;
};

}  // namespace

std::unique_ptr<RecordFile> MemoryFileSystem::open_records(const std::string& name, int record_length) {
  // Logged before the checks, so refused attempts are listed too.
  opened.push_back(name);
  if (directories.count(name)) throw RunError(messages::kPathFileAccessError);
  auto failing_it = failing.find(name);
  // An existing file still opens here; its failure comes at the first write_record.
  if (failing_it != failing.end() && !files.count(name)) throw RunError(failing_it->second);
  files.try_emplace(name);  // a missing file is created empty
  return std::make_unique<MemoryRecordFile>(*this, name, record_length);
}

std::unique_ptr<ByteReader> MemoryFileSystem::open_input(const std::string& name) {
  opened.push_back(name);
  if (directories.count(name)) throw RunError(messages::kPathFileAccessError);
  auto failing_it = failing.find(name);
  if (failing_it != failing.end()) throw RunError(failing_it->second);
  auto it = files.find(name);
  if (it == files.end()) throw RunError(messages::kFileNotFound);
  return std::make_unique<MemoryByteReader>(it->second);
}

void MemoryFileSystem::remove(const std::string& name) {
  auto failing_it = failing.find(name);
  if (failing_it != failing.end()) throw RunError(failing_it->second);
  // The name joins the removed list only after erase has found it.
  if (!files.erase(name)) throw RunError(messages::kFileNotFound);
  removed.push_back(name);
}

void MemoryPrinter::write(std::string_view data) {
  if (!open) {
    open = true;
    ++opens;
  }
  if (fail_at_byte) {
    // With a limit of 10 and 8 bytes held, a write of 5 keeps 2 and throws; a write of 2 just
    // fits.
    const auto room = static_cast<std::size_t>(std::max<std::int64_t>(0, *fail_at_byte - static_cast<std::int64_t>(bytes.size())));
    if (data.size() > room) {
      bytes.append(data.substr(0, room));
      throw RunError(fail_message);
    }
  }
  bytes.append(data);
}

std::string ScriptedKeyboard::poll_key() {
  ++polls;
  if (keys.empty()) return {};
  std::string key = keys.front();
  keys.pop_front();
  return key;
}

void MemoryScreen::set_colours(int foreground, int background, int border) {
  if (!screen_colours_fit(foreground, background, border)) throw RunError(messages::kIllegalFunctionCall);
  // Reached only by accepted colours, so a refused call leaves no entry.
  calls.push_back("colours " + std::to_string(foreground) + " " + std::to_string(background) + " " + std::to_string(border));
}

void MemoryScreen::set_foreground(int foreground) {
  if (!screen_colour_fits(ScreenColour::foreground, foreground)) throw RunError(messages::kIllegalFunctionCall);
  calls.push_back("foreground " + std::to_string(foreground));
}

void MemoryScreen::locate(int row, int column) {
  calls.push_back("locate " + std::to_string(row) + " " + std::to_string(column));
}

void MemoryScreen::write_line(std::string_view text) { calls.push_back("line " + std::string(text)); }

}  // namespace zor
