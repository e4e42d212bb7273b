#pragma once

#include <string>

namespace zortest {

// The source tree (for committed fixtures and golden runs).
std::string source_dir();
// The build tree (for the built programs).
std::string binary_dir();
// The built zorrep program.
std::string zorrep_binary();

}  // namespace zortest
