#include "runtime/log.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <iostream>
#include <mutex>

#include "platform/clock.h"
#include "platform/cpu.h"
#include "platform/thread.h"

namespace korvane {

namespace {

std::mutex& lineMutex() {
  static std::mutex m;
  return m;
}

void writeRaw(LogKind kind, const char* text, size_t len) {
  char buf[1024];
  const size_t prefix = formatLogPrefix(buf, sizeof buf, kind, currentProcessorTag(),
                                        platform::currentThreadId(), platform::millisecondClock());
  std::lock_guard<std::mutex> lock(lineMutex());
  if (prefix + len + 1 <= sizeof buf) {
    std::char_traits<char>::copy(buf + prefix, text, len);
    buf[prefix + len] = '\n';
    std::cout.write(buf, std::streamsize(prefix + len + 1));
  } else {
    std::cout.write(buf, std::streamsize(prefix));
    std::cout.write(text, std::streamsize(len));
    std::cout.put('\n');
  }
  std::cout.flush();
}

void writeFormatted(LogKind kind, const char* format, va_list args) {
  char text[900];
  va_list copy;
  va_copy(copy, args);
  const int n = std::vsnprintf(text, sizeof text, format, args);
  if (n < 0) {
    va_end(copy);
    return;
  }
  if (size_t(n) < sizeof text) {
    writeRaw(kind, text, size_t(n));
  } else {
    std::string big(size_t(n) + 1, '\0');
    std::vsnprintf(big.data(), big.size(), format, copy);
    writeRaw(kind, big.data(), size_t(n));
  }
  va_end(copy);
}

}  // namespace

uint16_t currentProcessorTag() { return platform::processorTag(); }

size_t formatLogPrefix(char* buf, size_t size, LogKind kind, uint16_t tag, uint32_t threadId,
                       uint32_t clockMs) {
  const int n = std::snprintf(buf, size, "%s%4x:%4u:%u:", kind == LogKind::Info ? "I:0x" : "E:0x",
                              unsigned(tag), unsigned(threadId), unsigned(clockMs));
  if (n < 0 || size == 0) return 0;
  return size_t(n) < size ? size_t(n) : size - 1;
}

void writeLogLine(LogKind kind, std::string_view text) { writeRaw(kind, text.data(), text.size()); }

void logInfof(const char* format, ...) {
  va_list args;
  va_start(args, format);
  writeFormatted(LogKind::Info, format, args);
  va_end(args);
}

void logErrorf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  writeFormatted(LogKind::Error, format, args);
  va_end(args);
}

int printToStdout(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int n = std::vprintf(format, args);
  va_end(args);
  std::fflush(stdout);
  return n;
}

std::string logDateText() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char date[80];
  // asctime layout, independent of the process locale.
  static const char* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::snprintf(date, sizeof date, "%s %s %2d %02d:%02d:%02d %d", days[local.tm_wday % 7],
                months[local.tm_mon % 12], local.tm_mday, local.tm_hour, local.tm_min,
                local.tm_sec, local.tm_year + 1900);
  return date;
}

LogFile::LogFile(std::string path) : LogFile(std::move(path), -1) {}

LogFile::LogFile(std::string path, int lockFd) : path_(std::move(path)), lockFd_(lockFd) { open(); }

void LogFile::open() {
  file_.open(path_, std::ios::out | std::ios::trunc);
  savedOut_ = std::cout.rdbuf(file_.rdbuf());
  savedErr_ = std::cerr.rdbuf(file_.rdbuf());
  std::cout.clear();
  std::cerr.clear();
  const std::string date = logDateText();
  logInfo(path_ + " opened on: " + date);
  logInfo(std::string(79, '-'));
}

LogFile::~LogFile() {
  const std::string date = logDateText();
  logInfo(std::string(78, '-'));
  logInfo(path_ + " closed on: " + date);
  {
    std::lock_guard<std::mutex> lock(lineMutex());
    std::cout.flush();
    std::cout.rdbuf(savedOut_);
    std::cerr.rdbuf(savedErr_);
  }
  file_.close();
  if (lockFd_ >= 0) ::close(lockFd_);
}

std::unique_ptr<LogFile> LogFile::openInFolder(const std::string& dir) {
  for (int i = -1; i < 100; ++i) {
    const std::string name = i < 0 ? "zimble.log" : "zimble_" + std::to_string(i) + ".log";
    const std::string path = dir + "/" + name;
    // Open without truncating; truncate only once the lock is ours.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return std::unique_ptr<LogFile>(new LogFile(path, -1));  // lines are lost
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return std::unique_ptr<LogFile>(new LogFile(path, fd));
    ::close(fd);
  }
  // Every name held: a name of this process's own.
  return std::unique_ptr<LogFile>(
      new LogFile(dir + "/zimble_pid" + std::to_string(::getpid()) + ".log", -1));
}

}  // namespace korvane
