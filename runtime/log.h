#pragma once
// Log lines and the log file.
//
// Every component reports through one line shape on the standard output
// stream:  "I:0x" or "E:0x", processor tag (hex, width 4), ":", thread id
// (width 4), ":", millisecond clock, ":", text, newline, flush.
// A LogFile points std::cout and std::cerr at a file for the run.

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <memory>
#include <streambuf>
#include <string>
#include <string_view>

namespace korvane {

enum class LogKind { Info, Error };

// Bits 16..31 of CPUID leaf 1 EBX on the processor running the caller.
uint16_t currentProcessorTag();

// Writes the line prefix for the given fields into buf (always terminated,
// cut at size) and returns its length, e.g. "I:0x 208:5460:123456:".
size_t formatLogPrefix(char* buf, size_t size, LogKind kind, uint16_t tag, uint32_t threadId,
                       uint32_t clockMs);

// One whole line on std::cout, flushed. Lines from concurrent threads never
// interleave. Short lines do not allocate.
void writeLogLine(LogKind kind, std::string_view text);
inline void logInfo(std::string_view text) { writeLogLine(LogKind::Info, text); }
inline void logError(std::string_view text) { writeLogLine(LogKind::Error, text); }

// printf-style forms of the above.
void logInfof(const char* format, ...) __attribute__((format(printf, 1, 2)));
void logErrorf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// printf to the process's low-level standard output, which LogFile does not
// redirect; returns what printf returns.
int printToStdout(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The current local time in asctime form without its newline,
// e.g. "Mon Dec  4 09:05:01 2026".
std::string logDateText();

class LogFile {
 public:
  // Opens (truncating) path, redirects std::cout and std::cerr to it and
  // writes the opening lines. A file that cannot be opened loses the lines.
  explicit LogFile(std::string path);
  // Writes the closing lines, closes the file, restores both streams.
  ~LogFile();
  LogFile(const LogFile&) = delete;
  LogFile& operator=(const LogFile&) = delete;

  // Opens the log in dir under the first of "zimble.log", "zimble_0.log",
  // "zimble_1.log", ... that no running instance holds. Each instance keeps
  // an advisory lock on its own file, so no running instance's log is
  // truncated by another.
  static std::unique_ptr<LogFile> openInFolder(const std::string& dir);

  const std::string& path() const { return path_; }
  bool isOpen() const { return file_.is_open(); }

 private:
  LogFile(std::string path, int lockFd);
  void open();

  std::string path_;
  std::streambuf* savedOut_ = nullptr;
  std::streambuf* savedErr_ = nullptr;
  std::ofstream file_;
  int lockFd_ = -1;
};

}  // namespace korvane
