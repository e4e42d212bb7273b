// The committed seed corpus of the fuzz targets (fuzz/corpus/): the golden
// runs in the whole-run format of fuzz/run_input.h, a few runs with
// background documents and faults, and record fields for the decoding
// target and values through pictures for the number printing target. Every
// committed input, and every input a fuzz run found
// (tests/hardening/findings/), is replayed through the fuzz target's own
// invariants.
//
// ZOR_WRITE_SEEDS=1 zor_hardening_tests --gtest_filter='SeedCorpus.*'
// writes the seeds anew (after a golden run's plan changed).

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "../../fuzz/run_check.h"
#include "../../fuzz/run_input.h"
#include "hardening_runs.h"
#include "input/plan.h"
#include "support/golden_run.h"
#include "support/process.h"
#include "support/small_family.h"
#include "support/test_paths.h"

namespace zortest {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

std::string corpus_dir(const std::string& target) { return source_dir() + "/fuzz/corpus/" + target; }

std::string run_line(const zor::CalendarDate& date, const std::string& words = "") {
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", date.year, date.month, date.day);
  return text + words;
}

std::string key_bytes(const std::deque<std::string>& keys) {
  std::string bytes;
  for (const std::string& key : keys) {
    if (key.empty()) {
      bytes += '\0';
    } else if (key.size() == 2 && key[0] == '\0') {
      bytes += '\xff';
      bytes += key[1];
    } else {
      bytes += key;
    }
  }
  return bytes;
}

zorfuzz::RunInput run_input_of(const zor::Plan& plan, const zor::CalendarDate& date,
                               const std::deque<std::string>& keys, const std::string& words = "") {
  const zor::PlanFiles files = zor::encode_plan(plan);
  zorfuzz::RunInput input;
  input.run_line = run_line(date, words);
  input.master = files.master;
  input.children = files.children;
  input.funding = files.funding;
  input.keys = key_bytes(keys);
  return input;
}

// Background documents that take the reader and the pages through their
// rules: a short document 0, a document 1 that fills more than a page, and a
// document 12 with a long line, a carriage return without line feed, a lone
// line feed, a zero byte and the end-of-file mark.
std::map<int, std::string> seed_documents() {
  std::string one;
  for (int line = 1; line <= 60; ++line) one += "Savings note " + std::to_string(line) + "\r\n";
  return {
      {0, "Overview\r\nof the plan\r\n"},
      {1, one},
      {5, ""},
      {12, std::string(90, 'w') + "\r\nCR only\rLF\nalone\r\nzero\0byte\r\nlast\x1a after the end"s},
  };
}

// The seeds of the whole-run target, by file name.
std::map<std::string, std::string> run_seeds() {
  std::map<std::string, std::string> seeds;
  for (const std::string& name : golden_case_names()) {
    const GoldenCase golden = load_golden_case(name);
    seeds[name] = zorfuzz::write_run_input(run_input_of(golden.plan, golden.date, golden.keys));
  }
  zor::Plan with_documents = small_family();
  with_documents.settings.print_background = 1;
  const zor::CalendarDate date{2026, 3, 5};
  zorfuzz::RunInput documents = run_input_of(with_documents, date, {});
  documents.documents = seed_documents();
  seeds["documents"] = zorfuzz::write_run_input(documents);
  // The escape key at the third page break, then after a document line.
  zorfuzz::RunInput escape = documents;
  escape.keys = std::string("x\0\x1b", 3) + std::string(4, '\0') + "\x1b";
  seeds["documents_escape"] = zorfuzz::write_run_input(escape);
  zorfuzz::RunInput printer_fails = documents;
  printer_fails.run_line = run_line(date, " p6000");
  seeds["printer_fails"] = zorfuzz::write_run_input(printer_fails);
  zorfuzz::RunInput disk_full = documents;
  disk_full.run_line = run_line(date, " d100");
  seeds["disk_full"] = zorfuzz::write_run_input(disk_full);
  zorfuzz::RunInput failing_document = documents;
  failing_document.run_line = run_line(date, " r12");
  seeds["failing_document"] = zorfuzz::write_run_input(failing_document);
  seeds["no_files"] = run_line(date);
  return seeds;
}

// The seeds of the decoding target: whole records and number fields.
std::map<std::string, std::string> decode_seeds() {
  const zor::PlanFiles files = zor::encode_plan(small_family());
  return {
      {"master_record", files.master},
      {"funding_record", files.funding.substr(0, zor::kFundingRecordLength)},
      {"children_record", files.children.substr(0, zor::kChildRecordLength)},
      {"two_files", files.master + files.children + files.funding},
      {"number_blanks", " -1 2.5D+3"},
      {"number_hex", "&H7FFF"},
      {"number_octal", "&O177777"},
      {"number_exponent", ".5e-2x"},
      {"number_too_big", "1E39"},
      {"number_int16_half", "32767.5"},
  };
}

// The seeds of the number printing target (fuzz/print_fuzz.cpp): a
// picture choice, a byte whose low bit chooses a double, the value's bytes.
std::string print_seed(const std::string& picture, float single) {
  std::string bytes = picture + '\0';
  bytes.append(reinterpret_cast<const char*>(&single), sizeof single);
  return bytes;
}

std::string print_seed(const std::string& picture, double value) {
  std::string bytes = picture + '\1';
  bytes.append(reinterpret_cast<const char*>(&value), sizeof value);
  return bytes;
}

std::map<std::string, std::string> print_seeds() {
  const std::string whole("\0\0", 2), percent("\2\0", 2), small_percent("\3\0", 2);
  return {
      {"whole_half", print_seed(whole, 123.5f)},
      {"whole_negative_zero", print_seed(whole, -0.4f)},
      {"whole_exponent_form", print_seed(whole, 1234567890.0f)},
      {"percent_single", print_seed(percent, 9.995f)},
      {"small_percent_negative", print_seed(small_percent, -0.5f)},
      {"trust_picture", print_seed(std::string("\5\2", 2), 500.0f)},
      {"rollover_full_overflow", print_seed(std::string("\6\2", 2), 999.7f)},
      {"narrative_double", print_seed(std::string("\1\0", 2), 12345678901.25)},
      {"picture_text", print_seed(std::string("\7\11$#,###.##", 11), 0.125f)},
      {"tiny_single", print_seed(whole, 0.00001234f)},
  };
}

void write_seeds(const std::string& target, const std::map<std::string, std::string>& seeds) {
  fs::create_directories(corpus_dir(target));
  for (const auto& [name, bytes] : seeds) put_file(corpus_dir(target) + "/" + name, bytes);
}

std::map<std::string, std::string> committed(const std::string& folder) {
  std::map<std::string, std::string> inputs;
  if (!fs::exists(folder)) return inputs;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (entry.is_regular_file() && !name.starts_with(".")) inputs[name] = file_bytes(entry.path().string());
  }
  return inputs;
}

bool writing_seeds() {
  const char* write = std::getenv("ZOR_WRITE_SEEDS");
  return write && std::string(write) == "1";
}

TEST(SeedCorpus, IsTheGoldenRunsAndAFewRunsWithDocumentsAndFaults) {
  if (writing_seeds()) {
    write_seeds("run", run_seeds());
    write_seeds("decode", decode_seeds());
    write_seeds("print", print_seeds());
  }
  EXPECT_EQ(committed(corpus_dir("run")), run_seeds()) << "write the seeds anew: ZOR_WRITE_SEEDS=1";
  EXPECT_EQ(committed(corpus_dir("decode")), decode_seeds()) << "write the seeds anew: ZOR_WRITE_SEEDS=1";
  EXPECT_EQ(committed(corpus_dir("print")), print_seeds()) << "write the seeds anew: ZOR_WRITE_SEEDS=1";
}

// A golden seed read back by the fuzz target's own format prints the golden
// run's expected bytes: the seeds reach every part of the report.
TEST(SeedCorpus, AGoldenSeedPrintsItsGoldenRun) {
  for (const std::string& name : golden_case_names()) {
    SCOPED_TRACE(name);
    const std::string seed = file_bytes(corpus_dir("run") + "/" + name);
    ASSERT_FALSE(seed.empty());
    const zorfuzz::CheckedRun run = zorfuzz::check_run(seed);
    EXPECT_EQ(run.violation, "");
    EXPECT_TRUE(run.ended_normally) << run.error_message;
    EXPECT_TRUE(readable_diff(expected_printer_bytes(name), run.printed).empty());
  }
}

TEST(SeedCorpus, TheSeedsWithDocumentsPrintThemOrEndOnTheirFault) {
  const auto seeds = committed(corpus_dir("run"));
  const zorfuzz::CheckedRun documents = zorfuzz::check_run(seeds.at("documents"));
  EXPECT_TRUE(documents.ended_normally) << documents.error_message;
  for (const char* text : {"       Overview\r\n", "       Savings note 60\r\n", "       CR only\r\n",
                           "       LF\nalone\r\n", "       zerobyte\r\n", "       last\r\n"}) {
    EXPECT_NE(documents.printed.find(text), std::string::npos) << text;
  }
  EXPECT_EQ(documents.printed.find("after the end"), std::string::npos);

  const zorfuzz::CheckedRun escape = zorfuzz::check_run(seeds.at("documents_escape"));
  EXPECT_TRUE(escape.ended_normally);
  EXPECT_LT(escape.printed.size(), documents.printed.size());

  const struct {
    const char* seed;
    const char* message;
  } faults[] = {{"printer_fails", "Device I/O error"}, {"disk_full", "Disk full"},
                {"failing_document", "Permission denied"}};
  for (const auto& fault : faults) {
    const zorfuzz::CheckedRun run = zorfuzz::check_run(seeds.at(fault.seed));
    EXPECT_FALSE(run.ended_normally) << fault.seed;
    EXPECT_EQ(run.error_message, fault.message) << fault.seed;
  }
}

// Every committed input, the fuzz runs' findings included, keeps the
// invariants of the whole-run target.
TEST(SeedCorpus, EveryCommittedInputKeepsTheRunInvariants) {
  std::map<std::string, std::string> inputs = committed(corpus_dir("run"));
  for (const auto& [name, bytes] : committed(source_dir() + "/tests/hardening/findings")) inputs["findings/" + name] = bytes;
  ASSERT_FALSE(inputs.empty());
  for (const auto& [name, bytes] : inputs) {
    EXPECT_EQ(zorfuzz::check_run(bytes).violation, "") << name;
  }
}

}  // namespace
}  // namespace zortest
