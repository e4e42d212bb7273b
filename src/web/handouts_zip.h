#pragma once

// The handouts of the page's download as one zip: each family's client
// report written by the client report's writer (app/client_report_case.h)
// into a folder of its own, then put into the zip (libzip) under the name
// `zorweb handouts` gives its file (handout_files.h).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/calendar_date.h"
#include "planfile/plan_document.h"
#include "workspace/workspace.h"

namespace zor::web {

// A family whose handout the page asks for: its document checked on the
// date, or why there is none.
struct HandoutFamily {
  std::int64_t id = 0;
  std::string name;  // as the workspace names it (the cover's and the file's name)
  std::optional<PlanDocument> document;
  std::string refused;
};

// The handouts as one zip: a PDF a family, named as `zorweb handouts`
// names its files.
struct HandoutsZip {
  std::string bytes;
  std::vector<std::int64_t> written;  // the families whose PDF it holds
  std::vector<std::string> failures;  // one line each, naming the family
};

// The client report of each of `chosen` on the date (Letter, or A4 when
// `a4`), named among `all` the families the asker sees; a family whose
// report fails is left out and its line goes into the zip's failed.txt.
HandoutsZip handouts_zip(const std::vector<HandoutFamily>& chosen, const std::vector<workspace::Family>& all,
                         const CalendarDate& date, bool a4);

}  // namespace zor::web
