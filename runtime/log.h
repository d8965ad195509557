#pragma once
// Log lines and the log file.
//
// Every component reports through one line shape on the standard output
// stream:  "I:0x" or "E:0x", processor tag (hex, width 4), ":", thread id
// (width 4), ":", millisecond clock, ":", text, newline, flush.
// A LogFile points std::cout and std::cerr at a file for the run.
//
// A processing thread (runtime/processing_thread.h) never writes to the
// stream itself: its line, stamped with its processor tag, thread id and the
// clock of that moment, goes into a bounded lock-free queue of fixed records
// (text beyond kQueuedLogTextSize is cut and ends in "..."). The queue is
// written, in order, by the log file's writer thread and by every ordinary
// thread's line before its own, so lines keep their time order. A full queue
// drops lines and counts them; the next queue write adds an error line with
// the count.

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <memory>
#include <streambuf>
#include <string>
#include <string_view>

#include "runtime/log_line.h"

namespace korvane {


// One whole line on std::cout, flushed. Lines from concurrent threads never
// interleave. Short lines do not allocate; on a processing thread no line
// allocates or waits.
void writeLogLine(LogKind kind, std::string_view text);
inline void logInfo(std::string_view text) { writeLogLine(LogKind::Info, text); }
inline void logError(std::string_view text) { writeLogLine(LogKind::Error, text); }

// A line already in the shape above (another process's log line, passed on), written whole
// and flushed as it is, in its place among this process's lines. Not for processing threads.
void writeForeignLogLine(std::string_view line);

// printf-style forms of the above.
void logInfof(const char* format, ...) __attribute__((format(printf, 1, 2)));
void logErrorf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The queue of processing threads' lines: records, and text bytes a record keeps.
inline constexpr size_t kQueuedLogLines = 512;
inline constexpr size_t kQueuedLogTextSize = 240;

// Writes the lines processing threads have queued (and the count of those
// dropped) to std::cout, flushed. Does nothing on a processing thread.
void writeQueuedLogLines();

// printf to the process's low-level standard output, which LogFile does not
// redirect; returns what printf returns.
int printToStdout(const char* format, ...) __attribute__((format(printf, 1, 2)));


class LogFile {
 public:
  // Opens (truncating) path, redirects std::cout and std::cerr to it and
  // writes the opening lines, and starts the writer of queued lines. A file
  // that cannot be opened loses the lines.
  explicit LogFile(std::string path);
  // Stops the writer, writes the lines still queued and the closing lines,
  // closes the file, restores both streams.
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
  class Writer;

  LogFile(std::string path, int lockFd);
  void open();

  std::string path_;
  std::streambuf* savedOut_ = nullptr;
  std::streambuf* savedErr_ = nullptr;
  std::ofstream file_;
  int lockFd_ = -1;
  std::unique_ptr<Writer> writer_;  // writes the queued lines while the file is open
};

}  // namespace korvane
