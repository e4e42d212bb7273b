#pragma once

// A processor record read as an application: the formula's inputs, or why
// the record gives none. The record's answers stand in its manual fields;
// where a manual field is blank the figure transferred from the tax return
// (its financial_ftim fields) is used.

#include <string>

#include "aid/isir_record.h"
#include "aid/sai_inputs.h"

namespace zor::aid {

enum class ApplicationState {
  complete,     // the SAI can be computed
  provisional,  // the student's independence is provisional: the SAI computed is a provisional one
  rejected,     // the processor's checks rejected the record: no SAI
  empty,        // the line holds no application (a header or a blank line)
};

struct IsirApplication {
  ApplicationState state = ApplicationState::empty;
  std::string reason;  // for every state but complete
  SaiInputs inputs;    // for complete and provisional
};

IsirApplication read_application(const IsirRecord& record);

}  // namespace zor::aid
