#include "runtime/log.h"

#include <gtest/gtest.h>

#include "platform/cpu.h"
#include "runtime/processing_thread.h"
#include "tests/support/log_lines.h"
#include "tests/support/test_env.h"
#include <sched.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <regex>
#include <sstream>

namespace fs = std::filesystem;
using korvane::LogKind;

namespace {

std::string readFile(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

using testenv::TempDir;

}  // namespace

TEST(LogLine, PrefixFieldsHaveWidthFourAndNoLeadingZeros) {
  struct Case {
    LogKind kind;
    uint16_t tag;
    uint32_t tid;
    uint32_t clock;
    const char* want;
  } cases[] = {
      {LogKind::Info, 0x208, 5460, 123456, "I:0x 208:5460:123456:"},
      {LogKind::Error, 0, 7, 0, "E:0x   0:   7:0:"},
      {LogKind::Info, 0xabcd, 12345, 4294967295u, "I:0xabcd:12345:4294967295:"},
      {LogKind::Info, 0x1f, 42, 1, "I:0x  1f:  42:1:"},
  };
  for (const Case& c : cases) {
    char buf[64];
    const size_t n = korvane::formatLogPrefix(buf, sizeof buf, c.kind, c.tag, c.tid, c.clock);
    EXPECT_EQ(std::string(buf, n), c.want);
  }
}

// The tag a line carries is the one the processor running the caller gives,
// on every processor this test may run on (asked twice: the second answer
// comes from what the first kept).
TEST(LogLine, ProcessorTagIsTheRunningProcessors) {
  cpu_set_t allowed;
  ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
  int checked = 0;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (!CPU_ISSET(cpu, &allowed)) continue;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    for (int round = 0; round < 2; ++round) {
      EXPECT_EQ(korvane::currentProcessorTag(), platform::processorTag()) << "processor " << cpu;
    }
    ++checked;
  }
  ASSERT_EQ(sched_setaffinity(0, sizeof allowed, &allowed), 0);
  EXPECT_GT(checked, 0);
}

TEST(LogLine, WritesOneFlushedLineToStandardOutput) {
  std::ostringstream captured;
  std::streambuf* old = std::cout.rdbuf(captured.rdbuf());
  korvane::logInfo("Zimble successful exit");
  korvane::logErrorf("%s MutexLocker FAILED!", "Streamer::createReadRequest");
  std::cout.rdbuf(old);
  const std::regex line(
      "I:0x[ 0-9a-f]{3}[0-9a-f]:[ 0-9]{3}[0-9]+:[0-9]+:Zimble successful exit\n"
      "E:0x[ 0-9a-f]{3}[0-9a-f]:[ 0-9]{3}[0-9]+:[0-9]+:Streamer::createReadRequest MutexLocker "
      "FAILED!\n");
  EXPECT_TRUE(std::regex_match(captured.str(), line)) << captured.str();
}

TEST(LogLine, LongTextIsWrittenWhole) {
  std::ostringstream captured;
  std::streambuf* old = std::cout.rdbuf(captured.rdbuf());
  const std::string text(5000, 'x');
  korvane::logInfo(text);
  std::cout.rdbuf(old);
  EXPECT_NE(captured.str().find(text + "\n"), std::string::npos);
}

// A processing thread's line is queued as a fixed record: text beyond it is cut
// and marked, for plain and formatted lines alike.
TEST(QueuedLogLine, LongTextIsCutToTheRecordAndMarked) {
  const size_t keep = korvane::kQueuedLogTextSize;
  const std::string fits(keep, 'f');
  const std::string tooLong(1000, 'x');
  const std::string cut = std::string(keep - 3, 'x') + "...";
  struct Case {
    const char* name;
    void (*write)(const std::string&);
    std::string text, want;
  } cases[] = {
      {"plain, short", [](const std::string& t) { korvane::logError(t); },
       "Fake Out GraphTryLock() FAILED!! BIG graph operation taking place",
       "Fake Out GraphTryLock() FAILED!! BIG graph operation taking place"},
      {"plain, exactly a record", [](const std::string& t) { korvane::logInfo(t); }, fits, fits},
      {"plain, too long", [](const std::string& t) { korvane::logInfo(t); }, tooLong, cut},
      {"formatted, exactly a record",
       [](const std::string& t) { korvane::logInfof("%s", t.c_str()); }, fits, fits},
      {"formatted, too long", [](const std::string& t) { korvane::logErrorf("%s", t.c_str()); },
       tooLong, cut},
  };
  korvane::writeQueuedLogLines();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testenv::CapturedLog log;
    {
      korvane::ProcessingThreadScope processing;
      c.write(c.text);
    }
    const auto lines = testenv::parseLogLines(log.text());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].kind, '?');
    EXPECT_EQ(lines[0].text, c.want);
  }
}

// Without a writer, the queue fills: what it refuses is counted, and the next
// write says how many before its own line; the count then starts again.
TEST(QueuedLogLine, FullQueueDropsAndTheNextWriteSaysHowMany) {
  korvane::writeQueuedLogLines();
  testenv::CapturedLog log;
  const size_t capacity = korvane::kQueuedLogLines;
  {
    korvane::ProcessingThreadScope processing;
    for (size_t i = 0; i < capacity + 37; ++i) korvane::logInfof("queued %zu", i);
  }
  korvane::logInfo("after the overflow");
  {
    korvane::ProcessingThreadScope processing;
    korvane::logInfo("queued later");
  }
  korvane::logInfo("last");
  const auto lines = testenv::parseLogLines(log.text());
  ASSERT_EQ(lines.size(), capacity + 4);
  for (size_t i = 0; i < capacity; ++i) {
    ASSERT_EQ(lines[i].text, "queued " + std::to_string(i));
    ASSERT_EQ(lines[i].kind, 'I');
  }
  EXPECT_EQ(lines[capacity].kind, 'E');
  EXPECT_EQ(lines[capacity].text, "log queue full: 37 lines of processing threads dropped");
  EXPECT_EQ(lines[capacity + 1].text, "after the overflow");
  EXPECT_EQ(lines[capacity + 2].text, "queued later");
  EXPECT_EQ(lines[capacity + 3].text, "last");
}

TEST(LogFile, FramesTheRunAndRestoresTheStreams) {
  TempDir dir;
  const fs::path path = dir.path / "zimble.log";
  std::streambuf* before = std::cout.rdbuf();
  {
    korvane::LogFile log(path.string());
    EXPECT_TRUE(log.isOpen());
    korvane::logInfo("hello");
    std::cerr << "raw error text\n";
  }
  EXPECT_EQ(std::cout.rdbuf(), before);
  const std::string text = readFile(path);
  const std::regex shape(
      "I:0x[^\n]*:" + path.string() +
      " opened on: [A-Z][a-z]{2} [A-Z][a-z]{2} [ 1-3][0-9] [0-9]{2}:[0-9]{2}:[0-9]{2} [0-9]{4}\n"
      "I:0x[^\n]*:-{79}\n"
      "I:0x[^\n]*:hello\n"
      "raw error text\n"
      "I:0x[^\n]*:-{78}\n"
      "I:0x[^\n]*:" + path.string() + " closed on: [^\n]+\n");
  EXPECT_TRUE(std::regex_match(text, shape)) << text;
}

TEST(LogFile, ConcurrentInstancesNeverShareALogFile) {
  TempDir dir;
  auto first = korvane::LogFile::openInFolder(dir.path.string());
  korvane::logInfo("first instance line");
  auto second = korvane::LogFile::openInFolder(dir.path.string());
  auto third = korvane::LogFile::openInFolder(dir.path.string());
  EXPECT_EQ(fs::path(first->path()).filename(), "zimble.log");
  EXPECT_EQ(fs::path(second->path()).filename(), "zimble_0.log");
  EXPECT_EQ(fs::path(third->path()).filename(), "zimble_1.log");
  third.reset();
  second.reset();
  first.reset();
  EXPECT_NE(readFile(dir.path / "zimble.log").find("first instance line"), std::string::npos);
  // A later run reuses the first free name.
  auto again = korvane::LogFile::openInFolder(dir.path.string());
  EXPECT_EQ(fs::path(again->path()).filename(), "zimble.log");
}

TEST(LogFile, UnwritableFolderLosesLinesWithoutFailing) {
  auto log = korvane::LogFile::openInFolder("/nonexistent-folder-for-zimble");
  EXPECT_FALSE(log->isOpen());
  korvane::logInfo("lost");
}
