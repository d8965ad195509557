/*
 * Keeps one log file for the whole process behind a mutex: DeviceLog opens and closes it, and
 * writeDeviceLogLine appends to it from whichever thread logs. The logInfo calls here come back
 * into writeDeviceLogLine, so none may be made with gLogLock held.
 */
#include "device_library/device_log.h"

#include <link.h>
#include <sys/stat.h>

#include <cstring>

#include "device_library/device_settings.h"
#include "platform/clock.h"
#include "platform/folders.h"
#include "platform/thread.h"
#include "runtime/log.h"
#include "runtime/log_line.h"

namespace korvane {

namespace {

std::mutex gLogLock;
std::FILE* gLogFile = nullptr;  // guarded by gLogLock

}  // namespace

namespace devlib {

void writeDeviceLogLine(LogKind kind, const char* text, size_t length) {
  char prefix[64];
  // Formatted before locking, so other threads wait only for the file writes.
  const size_t n = formatLogPrefix(prefix, sizeof prefix, kind, currentProcessorTag(),
                                   platform::currentThreadId(), platform::millisecondClock());
  std::lock_guard<std::mutex> lock(gLogLock);
  if (gLogFile == nullptr) return;
  std::fwrite(prefix, 1, n, gLogFile);
  std::fwrite(text, 1, length, gLogFile);
  std::fputc('\n', gLogFile);
  // Flushed per line so that the log is complete up to a crash of the host.
  std::fflush(gLogFile);
}

DeviceLog::DeviceLog(std::string path) : path_(std::move(path)) {
  std::FILE* file = std::fopen(path_.c_str(), "w");
  {
    // The inner scope frees the non-recursive mutex before the opening lines take it again. If
    // fopen failed, the null pointer stored here makes those lines drop out.
    std::lock_guard<std::mutex> lock(gLogLock);
    gLogFile = file;
  }
  char address[64];
  std::snprintf(address, sizeof address, "g_pluginStream:%p", static_cast<void*>(file));
  logInfo(address);
  logInfo(path_ + " opened on: " + logDateText());
  logInfo(std::string(79, '-'));
}

DeviceLog::~DeviceLog() {
  // The closing lines need the file open and the lock free, so they come first.
  logInfo(std::string(78, '-'));
  logInfo(path_ + " closed on: " + logDateText());
  std::lock_guard<std::mutex> lock(gLogLock);
  if (gLogFile != nullptr) std::fclose(gLogFile);
  gLogFile = nullptr;
}

std::string logFolder() {
  // The program's own log folder (its user data folder), when the program has made it.
  const std::string data = platform::dataDirectory();
  const std::string programs = data.empty() ? std::string() : data + "/Korvane/Zimble";
  struct stat st;
  if (!programs.empty() && ::stat(programs.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
    return programs;
  std::string base = readSettingString("Application.baseDir");
  if (!base.empty()) return base;
  return platform::homeDirectory();
}

void logSystemLibraries() {
  logInfo("Shared libraries loaded:");
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void*) {
        // The main executable is usually listed with an empty name; returning 0 continues the
        // walk.
        if (info->dlpi_name != nullptr && info->dlpi_name[0] != '\0') logInfo(info->dlpi_name);
        return 0;
      },
      nullptr);
}

}  // namespace devlib
}  // namespace korvane
