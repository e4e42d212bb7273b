// zorweb handouts: every family's client report from a workspace, named
// after the family, read back with poppler; the family's name carried by an
// export's plan.toml and taken back by an import; zorplan report over the
// folders an export writes.

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "support/process.h"
#include "support/test_paths.h"
#include "support/tool_runs.h"

namespace zor::tools {
namespace {

namespace fs = std::filesystem;

// A date on which a child born in 2026 starts school further ahead than the
// report's tables reach, and the children given by age are as on any date.
constexpr const char* kEarlyDate = "1990-03-05";
constexpr const char* kDate = "2027-01-04";

// A made-up family's plan: one child, given by age unless a birth date is.
std::string plan_toml(const std::string& family_name, const std::string& child, const std::string& birth_date = "") {
  std::string t;
  if (!family_name.empty()) t += "[client]\nfamily_name = \"" + family_name + "\"\n\n";
  t += "[family]\ninflation_rate = 5\nstudent_growth_rate = 4\nparental_growth_rate = 4\n\n[[children]]\nname = \"" +
       child + "\"\n";
  t += birth_date.empty() ? "age = 7\n" : "birth_date = \"" + birth_date + "\"\n";
  t += "annual_deposits = [1500, 1500, 1500]\n\n[[children.cost_groups]]\npresent_cost = 24000\nyears = 4\n";
  return t;
}

class Handouts : public ::testing::Test {
 protected:
  fs::path dir() const { return temp_.path(); }
  std::string workspace() const { return (dir() / "ws.sqlite").string(); }

  zortest::ProcessResult zorweb(std::vector<std::string> arguments) {
    return zortest::run_tool("zorweb", arguments);
  }
  // Imports the plan (written to FILE) and returns what zorweb said.
  zortest::ProcessResult import(const std::string& file, const std::string& toml,
                                const std::vector<std::string>& more = {}) {
    const std::string path = (dir() / file).string();
    fs::create_directories(fs::path(path).parent_path());
    zortest::put_file(path, toml);
    std::vector<std::string> arguments = {"import", path, "--workspace", workspace(), "--date", kDate};
    arguments.insert(arguments.end(), more.begin(), more.end());
    auto run = zorweb(arguments);
    EXPECT_EQ(run.exit_status, 0) << run.err;
    return run;
  }
  // The four families of the batch: a name with blanks and a slash, two of
  // one name, and one whose plan the report refuses on kEarlyDate.
  void four_families() {
    import("orr.toml", plan_toml("Orr/Park family", "Ada"));
    import("lee1.toml", plan_toml("The Lee family", "Bram"));
    import("lee2.toml", plan_toml("The Lee family", "Cleo"));
    import("dunn.toml", plan_toml("The Dunn family", "Dov", "2026-06-01"));
  }

  zortest::TempDir temp_;
};

std::string cover_text(const fs::path& pdf) {
  const auto run = zortest::run_process({"/usr/bin/pdftotext", "-f", "1", "-l", "1", pdf.string(), "-"});
  EXPECT_EQ(run.exit_status, 0) << run.err;
  return run.out;
}

std::string all_text(const fs::path& pdf) {
  const auto run = zortest::run_process({"/usr/bin/pdftotext", pdf.string(), "-"});
  EXPECT_EQ(run.exit_status, 0) << run.err;
  return run.out;
}

std::set<std::string> files_in(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

TEST_F(Handouts, EveryFamilyGetsAPdfNamedAfterItAndTheOneThatFailsIsCounted) {
  four_families();
  const fs::path out = dir() / "out";
  for (const char* jobs : {"1", "4"}) {
    SCOPED_TRACE(std::string("--jobs ") + jobs);
    fs::remove_all(out);
    const auto run = zorweb({"handouts", "--workspace", workspace(), "-o", out.string(), "--date", kEarlyDate,
                             "--jobs", jobs});
    EXPECT_EQ(run.exit_status, 1) << run.err;
    EXPECT_NE(run.err.find("zorweb: family 4 (The Dunn family): "), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("would refuse the plan in 1990"), std::string::npos) << run.err;
    EXPECT_NE(run.out.find("zorweb: wrote 3 of 4 handouts to " + out.string() + "; 1 failed"), std::string::npos)
        << run.out;
    // The slash cannot stand in a file name; the two Lee families get their
    // numbers; nothing else is left in the folder.
    EXPECT_EQ(files_in(out), (std::set<std::string>{"Orr_Park family.pdf", "The Lee family-2.pdf",
                                                    "The Lee family-3.pdf"}));
    struct Expected {
      const char* file;
      const char* family;
      const char* child;
    };
    for (const Expected& e : {Expected{"Orr_Park family.pdf", "Orr/Park family", "Ada"},
                              Expected{"The Lee family-2.pdf", "The Lee family", "Bram"},
                              Expected{"The Lee family-3.pdf", "The Lee family", "Cleo"}}) {
      SCOPED_TRACE(e.file);
      EXPECT_NE(cover_text(out / e.file).find(e.family), std::string::npos);
      EXPECT_NE(all_text(out / e.file).find(e.child), std::string::npos) << "the family's own plan";
    }
  }
  // On a date the report takes every plan, every family is written.
  fs::remove_all(out);
  const auto run = zorweb({"handouts", "--workspace", workspace(), "-o", out.string(), "--date", kDate});
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(files_in(out).size(), 4U);
  EXPECT_NE(cover_text(out / "The Dunn family.pdf").find("The Dunn family"), std::string::npos);
}

TEST_F(Handouts, TheFamiliesChosenByNumberOrNameAreWrittenAndNoOthers) {
  four_families();
  const fs::path out = dir() / "out";
  const auto run = zorweb({"handouts", "--workspace", workspace(), "--family", "Orr/Park family", "--family", "3",
                           "--family", "3", "-o", out.string(), "--date", kDate, "--paper", "a4"});
  ASSERT_EQ(run.exit_status, 0) << run.err;
  // Family 3 alone of its name in the batch still gets its number: the
  // file's name does not depend on which families are chosen.
  EXPECT_EQ(files_in(out), (std::set<std::string>{"Orr_Park family.pdf", "The Lee family-3.pdf"}));
  const auto info = zortest::run_process({"/usr/bin/pdfinfo", (out / "Orr_Park family.pdf").string()});
  EXPECT_NE(info.out.find("(A4)"), std::string::npos) << info.out;

  struct Refused {
    std::vector<std::string> arguments;
    int status;
    const char* message;
  };
  for (const Refused& r : {
           Refused{{"--family", "Nobody", "-o", out.string()}, 1, "there is no family named Nobody"},
           Refused{{"--family", "The Lee family", "-o", out.string()}, 1, "several families are named The Lee family"},
           Refused{{"--family", "1"}, 2, "handouts needs -o DIR"},
           Refused{{"-o", out.string(), "--jobs", "0"}, 2, "--jobs needs a whole number"},
           Refused{{"-o", out.string(), "--paper", "legal"}, 2, "--paper needs letter or a4, not \"legal\""},
       }) {
    std::vector<std::string> arguments = {"handouts", "--workspace", workspace()};
    arguments.insert(arguments.end(), r.arguments.begin(), r.arguments.end());
    const auto refused = zorweb(arguments);
    EXPECT_EQ(refused.exit_status, r.status) << r.message;
    EXPECT_NE(refused.err.find(r.message), std::string::npos) << refused.err;
  }
  EXPECT_EQ(files_in(out).size(), 2U) << "a refused command writes nothing";
}

TEST_F(Handouts, ATerminalSeesAProgressLine) {
  import("orr.toml", plan_toml("Orr/Park family", "Ada"));
  import("lee.toml", plan_toml("The Lee family", "Bram"));
  const std::string command = "'" + zortest::tool_binary("zorweb") + "' handouts --workspace '" + workspace() +
                              "' -o '" + (dir() / "out").string() + "' --date " + kDate;
  // script runs the command on a pseudo-terminal of its own.
  const auto run = zortest::run_process({"/usr/bin/script", "-qec", command, "/dev/null"});
  ASSERT_EQ(run.exit_status, 0) << run.out << run.err;
  EXPECT_NE(run.out.find("\r\x1b[Kzorweb handouts: 2 of 2 families"), std::string::npos) << run.out;
}

TEST_F(Handouts, TheFamilysNameTravelsThroughExportAndImport) {
  // An import takes the plan's family_name over the file's name; --name
  // over both; a plan without one is named after its file.
  EXPECT_NE(import("a b.toml", plan_toml("The Abbott family", "Ada")).out.find("as family 1 (The Abbott family)"),
            std::string::npos);
  EXPECT_NE(import("c.toml", plan_toml("The Abbott family", "Bram"), {"--name", "Renamed"}).out.find(
                "as family 2 (Renamed)"),
            std::string::npos);
  EXPECT_NE(import("no name.toml", plan_toml("", "Cleo")).out.find("as family 3 (no name)"), std::string::npos);
  // A name the workspace cannot keep (no code page letter for Ł) leaves the
  // file's, saying so.
  const auto polish = import("wolski.toml", plan_toml("Łukasz Wolski", "Esme"));
  EXPECT_NE(polish.out.find("as family 4 (wolski)"), std::string::npos) << polish.out;
  EXPECT_NE(polish.err.find("warning: the plan's family_name cannot name a family"), std::string::npos) << polish.err;

  // The export carries the workspace's name, also where the plan had another.
  for (const char* family : {"1", "2"}) {
    const fs::path folder = dir() / "ws-export" / family;
    const auto run = zorweb({"export", family, folder.string(), "--workspace", workspace(), "--date", kDate});
    ASSERT_EQ(run.exit_status, 0) << run.err;
  }
  const std::string first = zortest::file_bytes(dir() / "ws-export" / "1" / "plan.toml");
  EXPECT_NE(first.find("family_name = \"The Abbott family\""), std::string::npos) << first;
  const std::string second = zortest::file_bytes(dir() / "ws-export" / "2" / "plan.toml");
  EXPECT_NE(second.find("family_name = \"Renamed\""), std::string::npos) << second;

  // Imported again, the exported plan.toml gives the family's name, not
  // "plan"; its plan equals family 1's, and the import says so.
  const auto again = zorweb({"import", (dir() / "ws-export" / "1" / "plan.toml").string(), "--workspace", workspace(),
                             "--date", kDate});
  ASSERT_EQ(again.exit_status, 0) << again.err;
  EXPECT_NE(again.out.find("as family 5 (The Abbott family)"), std::string::npos) << again.out;
  EXPECT_NE(again.err.find("warning: the plan is the same as that of family 1 (The Abbott family)"),
            std::string::npos)
      << again.err;
  EXPECT_EQ(again.err.find("family 2"), std::string::npos) << "family 2's plan differs: " << again.err;
  // A plan of its own draws no such warning.
  const auto other = import("d.toml", plan_toml("The Dunn family", "Dov"));
  EXPECT_EQ(other.err.find("the same as"), std::string::npos) << other.err;
}

TEST_F(Handouts, ZorplanReportNamesPlansOfOneFileNameAfterTheirFolders) {
  import("a.toml", plan_toml("The Abbott family", "Ada"));
  import("b.toml", plan_toml("The Bell family", "Bram"));
  std::vector<std::string> arguments = {"report"};
  for (const char* folder : {"Abbott", "Bell"}) {
    const fs::path path = dir() / "ws-export" / folder;
    const auto run = zorweb({"export", folder == std::string("Abbott") ? "1" : "2", path.string(), "--workspace",
                             workspace(), "--date", kDate});
    ASSERT_EQ(run.exit_status, 0) << run.err;
    arguments.push_back((path / "plan.toml").string());
  }
  for (const std::string& a : {std::string("-o"), (dir() / "out").string(), std::string("--date"), std::string(kDate)}) {
    arguments.push_back(a);
  }
  const auto run = zortest::run_tool("zorplan", arguments);
  ASSERT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(files_in(dir() / "out"), (std::set<std::string>{"Abbott.pdf", "Bell.pdf"}));
  EXPECT_NE(cover_text(dir() / "out" / "Abbott.pdf").find("The Abbott family"), std::string::npos);
  EXPECT_NE(cover_text(dir() / "out" / "Bell.pdf").find("The Bell family"), std::string::npos);
}

}  // namespace
}  // namespace zor::tools
