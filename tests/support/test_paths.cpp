/*
 * The build must define both macros as string literals; they are fixed at compile time.
 */
#include "support/test_paths.h"

namespace zortest {

std::string source_dir() { return ZOR_SOURCE_DIR; }
std::string binary_dir() { return ZOR_BINARY_DIR; }
std::string zorrep_binary() { return std::string(ZOR_BINARY_DIR) + "/zorrep"; }

}  // namespace zortest
