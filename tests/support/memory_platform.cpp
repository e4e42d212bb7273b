/*
 * The file system and printer overrides look up the faults that a test has arranged and throw a
 * RunError when one applies; otherwise the call takes effect in memory. The fault tables are read
 * at the moment of the call, so a test can change them between calls, even while a record file is
 * open. An open is logged before its checks, a deletion only after it has gone through. The
 * keyboard plays back a queue, and the screen turns each call into one line of text.
 */
#include "support/memory_platform.h"

#include <algorithm>

#include "base/run_error.h"
#include "driver/report_in_memory.h"

namespace zor {
namespace {

// A record file whose writes fail while its name is among the failing ones.
class FaultyRecordFile : public RecordFile {
 public:
  FaultyRecordFile(MemoryFileSystem& fs, std::string name, std::unique_ptr<RecordFile> file)
      : fs_(fs), name_(std::move(name)), file_(std::move(file)) {}

  std::string read_record(std::int64_t n) override { return file_->read_record(n); }
  void write_record(std::int64_t n, std::string_view data) override {
    // Looked up again on every write, so adding or erasing a name takes effect on a file that is
    // already open. This goes through a reference, so the file system must outlive the record
    // file.
    const auto failing = fs_.failing.find(name_);
    if (failing != fs_.failing.end()) throw RunError(failing->second);
    file_->write_record(n, data);
  }
  std::int64_t length_in_bytes() override { return file_->length_in_bytes(); }
  void close() override { file_->close(); }
  bool created() const override { return file_->created(); }
  bool writable() const override { return !fs_.failing.count(name_); }

 private:
  MemoryFileSystem& fs_;
  std::string name_;
  std::unique_ptr<RecordFile> file_;
};

}  // namespace

std::unique_ptr<RecordFile> MemoryFileSystem::open_records(const std::string& name, int record_length) {
  // Logged before the checks, so that an open that then fails is still listed.
  opened.push_back(name);
  if (directories.count(name)) throw RunError(messages::kPathFileAccessError);
  auto failing_it = failing.find(name);
  // A failing name that exists still opens: its records can be read, and the fault shows at the
  // first write. Only a missing one fails here.
  if (failing_it != failing.end() && !files.count(name)) throw RunError(failing_it->second);
  return std::make_unique<FaultyRecordFile>(*this, name, MemoryFiles::open_records(name, record_length));
}

std::unique_ptr<ByteReader> MemoryFileSystem::open_input(const std::string& name) {
  opened.push_back(name);
  if (directories.count(name)) throw RunError(messages::kPathFileAccessError);
  // Unlike open_records, this fails whether or not the file exists.
  auto failing_it = failing.find(name);
  if (failing_it != failing.end()) throw RunError(failing_it->second);
  return MemoryFiles::open_input(name);
}

void MemoryFileSystem::remove(const std::string& name) {
  auto failing_it = failing.find(name);
  if (failing_it != failing.end()) throw RunError(failing_it->second);
  MemoryFiles::remove(name);
  // Reached only when the deletion did not throw, so failed attempts are not listed.
  removed.push_back(name);
}

std::size_t FailingByteReader::read_bytes(char* into, std::size_t most) {
  // Testing for equality is enough, because the std::min below keeps read_ from passing the limit.
  // With a limit of 10 and full reads of 8 asked for, the first gives 8, the second 2, and the
  // third throws.
  if (read_ == fail_after_) throw RunError(messages::kDeviceIoError);
  const std::size_t got = reader_->read_bytes(into, std::min(most, fail_after_ - read_));
  read_ += got;
  return got;
}

void MemoryPrinter::write(std::string_view data) {
  // Only the first write after construction or close counts as an open; later writes go to the
  // same one.
  if (!open) {
    open = true;
    ++opens;
  }
  if (fail_at_byte) {
    // What fits is kept before the failure: with a limit of 10, 8 bytes held and 5 arriving, 2 are
    // appended and then the error is thrown. Data that fills the room exactly succeeds. The clamp
    // to 0 covers a limit set below what is already held.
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
  // An exhausted script answers with an empty string and still counts the poll.
  if (keys.empty()) return {};
  std::string key = keys.front();
  keys.pop_front();
  return key;
}

void MemoryScreen::set_colours(int foreground, int background, int border) {
  // Checked before recording, so a call whose check throws leaves no entry.
  check_colours(foreground, background, border);
  calls.push_back("colours " + std::to_string(foreground) + " " + std::to_string(background) + " " + std::to_string(border));
}

void MemoryScreen::set_foreground(int foreground) {
  check_foreground(foreground);
  calls.push_back("foreground " + std::to_string(foreground));
}

void MemoryScreen::locate(int row, int column) {
  calls.push_back("locate " + std::to_string(row) + " " + std::to_string(column));
}

void MemoryScreen::write_line(std::string_view text) { calls.push_back("line " + std::string(text)); }

}  // namespace zor

namespace zortest {

void put_plan(zor::MemoryFiles& files, const zor::Plan& plan) { zor::put_plan_files(files, zor::encode_plan(plan)); }

}  // namespace zortest
