#include "runtime/log.h"
#include "runtime/logged_errors.h"

#include <errno.h>
#include <fcntl.h>
#include <sched.h>
#include <semaphore.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <iostream>
#include <mutex>
#include <thread>

#include "platform/clock.h"
#include "platform/cpu.h"
#include "platform/thread.h"
#include "runtime/handoff_queue.h"
#include "runtime/processing_thread.h"

namespace korvane {

namespace {

std::mutex& lineMutex() {
  static std::mutex m;
  return m;
}

struct QueuedLine {
  LogKind kind;
  uint16_t tag;
  uint16_t length;
  uint32_t threadId;
  uint32_t clockMs;
  char text[kQueuedLogTextSize];
};

HandOffQueue<QueuedLine, kQueuedLogLines>& lineQueue() {
  // Never destroyed: processing threads may still queue while the process exits.
  static auto* queue = new HandOffQueue<QueuedLine, kQueuedLogLines>();
  return *queue;
}

// The writer thread sleeps until a processing thread queues a line: the first line queued
// while it sleeps posts the semaphore (a post never blocks), the others find it awake.
struct WriterWake {
  WriterWake() { ::sem_init(&posted, 0, 0); }
  sem_t posted;
  std::atomic<bool> asleep{false};
};

WriterWake& writerWake() {
  // Never destroyed, as the queue.
  static auto* wake = new WriterWake;
  return *wake;
}

void queueLine(LogKind kind, const char* text, size_t len) {
  QueuedLine line;
  line.kind = kind;
  line.tag = currentProcessorTag();
  line.threadId = platform::currentThreadId();
  line.clockMs = platform::millisecondClock();
  if (len > sizeof line.text) {
    std::char_traits<char>::copy(line.text, text, sizeof line.text - 3);
    std::char_traits<char>::copy(line.text + sizeof line.text - 3, "...", 3);
    len = sizeof line.text;
  } else {
    std::char_traits<char>::copy(line.text, text, len);
  }
  line.length = uint16_t(len);
  lineQueue().push(line);
  WriterWake& wake = writerWake();
  // Paired with the writer's fence: either it sees the line, or this sees it asleep.
  std::atomic_thread_fence(std::memory_order_seq_cst);
  if (wake.asleep.load(std::memory_order_relaxed) && wake.asleep.exchange(false))
    ::sem_post(&wake.posted);
}

// One line on std::cout, not flushed; the caller holds lineMutex.
void putLine(LogKind kind, uint16_t tag, uint32_t threadId, uint32_t clockMs, const char* text,
             size_t len) {
  char buf[1024];
  const size_t prefix = formatLogPrefix(buf, sizeof buf, kind, tag, threadId, clockMs);
  if (prefix + len + 1 <= sizeof buf) {
    std::char_traits<char>::copy(buf + prefix, text, len);
    buf[prefix + len] = '\n';
    std::cout.write(buf, std::streamsize(prefix + len + 1));
  } else {
    std::cout.write(buf, std::streamsize(prefix));
    std::cout.write(text, std::streamsize(len));
    std::cout.put('\n');
  }
}

void putOwnLine(LogKind kind, const char* text, size_t len) {
  putLine(kind, currentProcessorTag(), platform::currentThreadId(), platform::millisecondClock(),
          text, len);
}

// Writes what the queue holds (at most one queue's worth, so a caller's own
// line is never held up for long); true when something was written. The
// caller holds lineMutex, which serialises the queue's consumers.
bool putQueuedLines() {
  HandOffQueue<QueuedLine, kQueuedLogLines>& queue = lineQueue();
  bool wrote = false;
  QueuedLine line;
  for (size_t i = 0; i < kQueuedLogLines && queue.pop(line); ++i) {
    putLine(line.kind, line.tag, line.threadId, line.clockMs, line.text, line.length);
    wrote = true;
  }
  if (const uint64_t dropped = queue.takeDropped()) {
    char text[128];
    const int n = std::snprintf(text, sizeof text,
                                "log queue full: %llu lines of processing threads dropped",
                                static_cast<unsigned long long>(dropped));
    putOwnLine(LogKind::Error, text, size_t(n));
    wrote = true;
  }
  return wrote;
}

void writeRaw(LogKind kind, const char* text, size_t len) {
  if (onProcessingThread()) {
    queueLine(kind, text, len);
    return;
  }
  if (kind == LogKind::Error) noteLoggedError(text, len);
  std::lock_guard<std::mutex> lock(lineMutex());
  putQueuedLines();
  putOwnLine(kind, text, len);
  std::cout.flush();
}

void writeFormatted(LogKind kind, const char* format, va_list args) {
  if (onProcessingThread()) {
    // Formatted into what a queued record keeps, nothing allocated; a longer
    // text passes one byte more than a record keeps, so it is marked as cut.
    char text[kQueuedLogTextSize + 1];
    const int n = std::vsnprintf(text, sizeof text, format, args);
    if (n < 0) return;
    writeRaw(kind, text, size_t(n) < sizeof text ? size_t(n) : sizeof text);
    return;
  }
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

namespace {
thread_local LoggedErrors* innermostLoggedErrors = nullptr;
}  // namespace

LoggedErrors::LoggedErrors() : outer_(innermostLoggedErrors) { innermostLoggedErrors = this; }

LoggedErrors::~LoggedErrors() { innermostLoggedErrors = outer_; }

void noteLoggedError(const char* text, size_t size) {
  for (LoggedErrors* e = innermostLoggedErrors; e != nullptr; e = e->outer_)
    e->lines_.emplace_back(text, size);
}

// The tag is asked of the processor (CPUID, which costs microseconds under a
// hypervisor) once per processor number and kept; a processor's tag never
// changes. It is kept only when the caller ran on the same processor before
// and after asking.


void writeLogLine(LogKind kind, std::string_view text) { writeRaw(kind, text.data(), text.size()); }

void writeForeignLogLine(std::string_view line) {
  std::lock_guard<std::mutex> lock(lineMutex());
  putQueuedLines();
  std::cout.write(line.data(), std::streamsize(line.size()));
  std::cout.put('\n');
  std::cout.flush();
}

void writeQueuedLogLines() {
  if (onProcessingThread()) return;
  std::lock_guard<std::mutex> lock(lineMutex());
  if (putQueuedLines()) std::cout.flush();
}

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


// Writes the queued lines as soon as processing threads queue them, until stopped; sleeps while
// none come (a board at rest wakes it never).
class LogFile::Writer {
 public:
  Writer() : thread_([this] { run(); }) {}
  ~Writer() {
    stop_.store(true);
    // Posted until this writer has seen it: another log file's writer may take a post first.
    while (!ended_.load()) {
      ::sem_post(&writerWake().posted);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    thread_.join();
  }
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

 private:
  void run() {
    WriterWake& wake = writerWake();
    while (!stop_.load()) {
      writeQueuedLogLines();
      wake.asleep.store(true);
      std::atomic_thread_fence(std::memory_order_seq_cst);
      // A line queued after the write but before the flag found the writer awake: write it
      // first.
      if (!lineQueue().empty() || stop_.load()) {
        wake.asleep.store(false);
        continue;
      }
      while (::sem_wait(&wake.posted) != 0 && errno == EINTR) {
      }
      wake.asleep.store(false);
    }
    ended_.store(true);
  }

  std::atomic<bool> stop_{false};
  std::atomic<bool> ended_{false};
  std::thread thread_;
};

LogFile::LogFile(std::string path) : LogFile(std::move(path), -1) {}

LogFile::LogFile(std::string path, int lockFd) : path_(std::move(path)), lockFd_(lockFd) { open(); }

void LogFile::open() {
  file_.open(path_, std::ios::out | std::ios::trunc);
  {
    std::lock_guard<std::mutex> lock(lineMutex());
    savedOut_ = std::cout.rdbuf(file_.rdbuf());
    savedErr_ = std::cerr.rdbuf(file_.rdbuf());
    std::cout.clear();
    std::cerr.clear();
  }
  const std::string date = logDateText();
  logInfo(path_ + " opened on: " + date);
  logInfo(std::string(79, '-'));
  writer_ = std::make_unique<Writer>();
}

LogFile::~LogFile() {
  // The writer stops first; the closing lines then write what is still queued
  // before them.
  writer_.reset();
  const std::string date = logDateText();
  logInfo(std::string(78, '-'));
  logInfo(path_ + " closed on: " + date);
  {
    std::lock_guard<std::mutex> lock(lineMutex());
    putQueuedLines();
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
