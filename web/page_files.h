#pragma once

// The workbench's page, built into zorweb: its HTML, CSS and scripts and the
// chart library's browser build, by the path each is served at ("/" is the
// page itself). Generated at build time from web/public and web/node_modules.

#include "web/web_server.h"

namespace zor::webpage {

web::BuiltInFiles page_files();

}  // namespace zor::webpage
