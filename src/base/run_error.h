#pragma once

#include <stdexcept>
#include <string>

namespace zor {

// A run-time error: the run ends at once with this message and exit status
// 255; the finish step does not run and the main program is not started.
// Thrown by any layer, caught only by the driver's entry.
class RunError : public std::runtime_error {
 public:
  explicit RunError(const std::string& message) : std::runtime_error(message) {}
};

// Messages of the run-time conditions, as the user sees them.
namespace messages {
inline constexpr const char* kDeviceUnavailable = "Device unavailable";
inline constexpr const char* kDeviceIoError = "Device I/O error";
inline constexpr const char* kDiskFull = "Disk full";
inline constexpr const char* kPermissionDenied = "Permission denied";
inline constexpr const char* kIllegalFunctionCall = "Illegal function call";
inline constexpr const char* kOverflow = "Overflow";
inline constexpr const char* kFileNotFound = "File not found";
inline constexpr const char* kPathFileAccessError = "Path/File access error";

// The overflow of one named value: "Overflow in the trust assets".
inline std::string overflow_in(const std::string& what) { return std::string(kOverflow) + " in " + what; }
}  // namespace messages

}  // namespace zor
