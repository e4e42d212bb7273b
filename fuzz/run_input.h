#pragma once

// One fuzzed input as a whole report run: the bytes are cut at every
// separator into sections,
//
//   0  the run line: a date YYYY-MM-DD, then optional words
//        p<k>  the printer fails at byte k ("Device I/O error")
//        d<k>  the printer fails at byte k with "Disk full"
//        r<n>  n.DOC cannot be opened, written or deleted ("Permission denied")
//   1  zor.mst          2  children.zor          3  funding.zor
//   4  the keys, one byte a poll: 0 is a poll that finds no key, 255 and the
//      next byte a two-character key (a zero byte and that byte), any other
//      byte a one-character key
//   5… background documents: the first byte is the document number (taken
//      modulo 40), the rest the file's content
//
// A missing section is a missing file (or no key, no fault). The seed corpus
// and the fuzz target share this one reading and writing of the format.

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorfuzz {

inline constexpr std::string_view kSeparator = "\x1e\x1e\x1e";

struct RunInput {
  std::string run_line;
  std::optional<std::string> master, children, funding;
  std::string keys;
  std::map<int, std::string> documents;  // by document number
};

inline std::vector<std::string_view> sections_of(std::string_view bytes) {
  std::vector<std::string_view> sections;
  for (;;) {
    const std::size_t at = bytes.find(kSeparator);
    if (at == std::string_view::npos) {
      sections.push_back(bytes);
      return sections;
    }
    sections.push_back(bytes.substr(0, at));
    bytes.remove_prefix(at + kSeparator.size());
  }
}

inline RunInput read_run_input(std::string_view bytes) {
  const std::vector<std::string_view> sections = sections_of(bytes);
  RunInput input;
  const auto section = [&](std::size_t i) -> std::optional<std::string> {
    if (i < sections.size()) return std::string(sections[i]);
    return std::nullopt;
  };
  input.run_line = section(0).value_or("");
  input.master = section(1);
  input.children = section(2);
  input.funding = section(3);
  input.keys = section(4).value_or("");
  for (std::size_t i = 5; i < sections.size(); ++i) {
    if (sections[i].empty()) continue;
    const int number = static_cast<unsigned char>(sections[i][0]) % 40;
    input.documents[number] = std::string(sections[i].substr(1));
  }
  return input;
}

inline std::string write_run_input(const RunInput& input) {
  std::string bytes = input.run_line;
  for (const auto* file : {&input.master, &input.children, &input.funding}) {
    bytes += kSeparator;
    bytes += file->value_or("");
  }
  bytes += kSeparator;
  bytes += input.keys;
  for (const auto& [number, content] : input.documents) {
    bytes += kSeparator;
    bytes += static_cast<char>(number);
    bytes += content;
  }
  return bytes;
}

// The keys of section 4 as the keyboard hands them out.
inline std::deque<std::string> keys_of(std::string_view bytes) {
  std::deque<std::string> keys;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (b == 0) {
      keys.emplace_back();
    } else if (b == 255 && i + 1 < bytes.size()) {
      keys.push_back(std::string{'\0', bytes[++i]});
    } else {
      keys.emplace_back(1, static_cast<char>(b));
    }
  }
  return keys;
}

// The words of the run line after the date.
struct RunFaults {
  std::optional<std::int64_t> printer_fails_at;
  bool printer_disk_full = false;
  std::vector<int> failing_documents;
};

inline RunFaults faults_of(std::string_view run_line) {
  RunFaults faults;
  std::size_t at = run_line.find(' ');
  while (at != std::string_view::npos && at < run_line.size()) {
    const std::size_t start = at + 1;
    at = run_line.find(' ', start);
    const std::string_view word = run_line.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start);
    if (word.size() < 2) continue;
    std::int64_t value = 0;
    bool digits = true;
    for (char c : word.substr(1)) {
      if (c < '0' || c > '9' || value > (std::int64_t{1} << 40)) {
        digits = false;
        break;
      }
      value = value * 10 + (c - '0');
    }
    if (!digits) continue;
    if (word[0] == 'p' || word[0] == 'd') {
      faults.printer_fails_at = value;
      faults.printer_disk_full = word[0] == 'd';
    } else if (word[0] == 'r') {
      faults.failing_documents.push_back(static_cast<int>(value % 40));
    }
  }
  return faults;
}

}  // namespace zorfuzz
