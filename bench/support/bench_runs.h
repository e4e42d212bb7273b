#pragma once

// What the benchmarks run on: the plans of bench/plans/ (the ones that
// whole-run.sh times) encoded by the one encoder, the tables of a copy as the
// driver leaves them before the report pass, and background documents on
// disk.

#include <memory>
#include <string>

#include "input/plan.h"
#include "model/child_plan_tables.h"
#include "model/projection.h"
#include "platform/platform.h"
#include "support/counting_sink.h"

namespace zorbench {

// The run date of every benchmark, as whole-run.sh passes it.
inline constexpr zor::CalendarDate kRunDate{2026, 3, 5};

// bench/plans/NAME.toml, and its text.
zor::Plan plan(const std::string& name);
std::string plan_text(const std::string& name);

// The three files of the plan.
zor::PlanFiles files_of(const zor::Plan& plan);

zor::ProjectionContext projection_context(const zor::Plan& plan);

// The tables of one copy after loading, projection and the report
// preparation: what the report pass starts from.
std::unique_ptr<zor::ChildPlanTables> prepared_tables(const zor::PlanFiles& files,
                                                       const zor::ProjectionContext& context);

// A fresh folder holding 0.DOC to LAST.DOC of `lines` lines each, lines of
// 30 to 73 characters ended by carriage return and line feed; removed again
// by the destructor.
class DocumentFolder {
 public:
  DocumentFolder(int last, int lines);
  ~DocumentFolder();
  DocumentFolder(const DocumentFolder&) = delete;
  DocumentFolder& operator=(const DocumentFolder&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// A keyboard on which no key is ever waiting.
class NoKeys : public zor::Keyboard {
 public:
  std::string poll_key() override { return {}; }
};

// A screen that shows nothing.
class NoScreen : public zor::Screen {
 public:
  void set_colours(int, int, int) override {}
  void set_foreground(int) override {}
  void clear() override {}
  void locate(int, int) override {}
  void write_line(std::string_view) override {}
};

}  // namespace zorbench
