/*
 * Wraps an in-memory file system so that a test can check which file calls were made and in what
 * order. Each open hands back a wrapper that refers to its file system and adds to the same list,
 * so calls on different files stand in one sequence. The file system must therefore outlive the
 * files opened from it.
 */
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "support/memory_platform.h"
#include "base/run_error.h"

namespace zor {

// A file system that records the calls of the probe and the reading, and
// can make a reader fail after some bytes.
class RecordingFileSystem : public FileSystem {
 public:
  MemoryFileSystem memory;
  std::vector<std::string> calls;
  // Looked up by name when an input is opened, so set it before the open. A name without an entry
  // gets npos as its limit.
  std::map<std::string, std::size_t> read_fails_after;

  std::unique_ptr<RecordFile> open_records(const std::string& name, int record_length) override {
    // Noted before the call is passed on, so an open that throws is still in the list.
    calls.push_back("open records " + name + " " + std::to_string(record_length));
    return std::make_unique<Records>(*this, name, memory.open_records(name, record_length));
  }
  std::unique_ptr<ByteReader> open_input(const std::string& name) override {
    calls.push_back("open input " + name);
    auto fails = read_fails_after.find(name);
    return std::make_unique<Bytes>(*this, name, memory.open_input(name),
                                   fails == read_fails_after.end() ? std::string::npos : fails->second);
  }
  void remove(const std::string& name) override {
    calls.push_back("remove " + name);
    memory.remove(name);
  }

 private:
  // Writes, length queries and closes are noted; reads are passed on without a note. The wrapped
  // file is released with the wrapper, not by close().
  struct Records : RecordFile {
    Records(RecordingFileSystem& fs, std::string name, std::unique_ptr<RecordFile> file)
        : fs(fs), name(std::move(name)), file(std::move(file)) {}
    std::string read_record(std::int64_t n) override { return file->read_record(n); }
    void write_record(std::int64_t n, std::string_view data) override {
      fs.calls.push_back("write " + name + " " + std::to_string(n) + " " + std::string(data));
      file->write_record(n, data);
    }
    std::int64_t length_in_bytes() override {
      fs.calls.push_back("length " + name);
      return file->length_in_bytes();
    }
    void close() override { fs.calls.push_back("close " + name); }
    bool created() const override { return file->created(); }
    bool writable() const override { return file->writable(); }
    RecordingFileSystem& fs;
    std::string name;
    std::unique_ptr<RecordFile> file;
  };
  struct Bytes : FailingByteReader {
    Bytes(RecordingFileSystem& fs, std::string name, std::unique_ptr<ByteReader> reader, std::size_t fail_after)
        : FailingByteReader(std::move(reader), fail_after), fs(fs), name(std::move(name)) {}
    void close() override { fs.calls.push_back("close " + name); }
    RecordingFileSystem& fs;
    std::string name;
  };
};

}  // namespace zor
