#pragma once
// The library's log: one file per opening of the device, "Korvane Zimble Device.log" in the
// log folder, in the program's line shape. Lines while no log is open are dropped.

#include <cstdio>
#include <mutex>
#include <string>

#include "runtime/log_line.h"

namespace korvane::devlib {

class DeviceLog {
 public:
  // Opens (truncating) the file and writes the opening lines.
  explicit DeviceLog(std::string path);
  // Writes the closing lines and closes the file.
  ~DeviceLog();
  DeviceLog(const DeviceLog&) = delete;
  DeviceLog& operator=(const DeviceLog&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// The folder of the log file: the program's log folder (its user data folder) when it exists,
// else "Application.baseDir", else the home folder.
std::string logFolder();
inline constexpr char kDeviceName[] = "Korvane Zimble Device";

// One line in the program's shape into the open log file (dropped while none is open).
void writeDeviceLogLine(LogKind kind, const char* text, size_t length);

// The shared objects loaded in the process, one line each.
void logSystemLibraries();

}  // namespace korvane::devlib
