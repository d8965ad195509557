// The program's log functions in the device library: the shared code of both builds logs
// through them, here into the device log.

#include <cstdarg>
#include <cstdio>

#include "device_library/device_log.h"
#include "runtime/log.h"

namespace korvane {

namespace {

void putFormatted(LogKind kind, const char* format, va_list args) {
  char text[1024];
  const int n = std::vsnprintf(text, sizeof text, format, args);
  if (n < 0) return;
  devlib::writeDeviceLogLine(kind, text, size_t(n) < sizeof text ? size_t(n) : sizeof text - 1);
}

}  // namespace

void writeLogLine(LogKind kind, std::string_view text) {
  devlib::writeDeviceLogLine(kind, text.data(), text.size());
}

void logInfof(const char* format, ...) {
  va_list args;
  va_start(args, format);
  putFormatted(LogKind::Info, format, args);
  va_end(args);
}

void logErrorf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  putFormatted(LogKind::Error, format, args);
  va_end(args);
}

}  // namespace korvane
