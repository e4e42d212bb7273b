#pragma once

// The companion programs' code that the workbench server runs in-process:
// zorplan's export of the model's numbers and zorplan show's reading of
// record files.

#include "web/web_server.h"

namespace zor::zorweb {

web::CompanionTools companion_tools();

}  // namespace zor::zorweb
